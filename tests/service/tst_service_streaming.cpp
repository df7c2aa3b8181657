// Chat answers streamed as Server-Sent Events: the demo's pieces, the bridge passing a provider's
// stream on (against fake providers on loopback), the advert header, and clients that leave.
#include "service_test_support.h"

#include "demo_assistant.h"

#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <sstream>

#include <sys/socket.h>
#include <unistd.h>

// Tests streamed chat answers end to end over loopback sockets: post() sends a request to a
// service in this process and records every read, eventsOf() splits the body into events, and
// reassemble() joins the demo's chunks so they can be compared with the whole answer. Bridge cases
// put StreamingUpstream, a scripted HTTP server, behind the service, so a row decides how the
// provider's bytes are cut, paused, held back or broken off. The cases that read a demo answer to
// its end share one service and key made in initTestCase(). Bridge cases build their own service
// after the upstream, because the configuration needs its port. The metatype declarations let
// strings and lists of strings be columns of the data tables.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {
// Written so that it can be searched for: the bridge tests look for this text in replies and in
// the captured log, where finding it is a failure, and expect it in the Authorization header that
// reaches the provider.
const char *kUpstreamKey = "sk-upstream-secret-0123456789";
const char *kChatPath = "/openai/v1/chat/completions";
// There is no slash before "article". wholeAnswerUnchanged() expects DemoAssistant::article() to
// answer this path and DemoAssistant::chat() to answer the other one.
const char *kArticlePath = "/openai/v1/chat/completionsarticle";

// Captures what the service writes to std::cerr (its log) while alive.
class LogCapture
{
public:
    // rdbuf() installs the new buffer and returns the one it replaced, which is kept for the
    // destructor. This needs m_buffer to be constructed already, so it has to stay declared before
    // m_old.
    LogCapture() : m_old(std::cerr.rdbuf(m_buffer.rdbuf())) { }
    // The destructor body runs before the members are destroyed, so std::cerr has its old buffer
    // back by the time m_buffer goes away. Without this, later writes to std::cerr would go to a
    // dead object.
    ~LogCapture() { std::cerr.rdbuf(m_old); }
    std::string text() const { return m_buffer.str(); }

private:
    std::stringstream m_buffer;
    std::streambuf *m_old;
};

// One POST, its body read as it arrives: every read with the time it came.
struct Exchange
{
    // Stays 0 when the exchange fails, so comparing it with an expected status also catches a
    // connection that gave no complete answer.
    int status = 0;
    httplib::Headers headers;
    std::string body;
    std::vector<std::pair<qint64, std::string>> reads; // steady clock ms, bytes
    // A missing header and an empty one both read as an empty string, and of a repeated header
    // just one value is seen. Use headerCount() where presence or repetition matters.
    std::string header(const char *name) const
    {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    // Tells a header sent twice from one sent once, and an absent one from an empty one, which
    // header() cannot do.
    std::size_t headerCount(const char *name) const { return headers.count(name); }
};

// Blocks until the whole answer is in. onFirstRead runs inside the receiver on the calling thread,
// so reading stops until it returns; work that takes time has to be moved to another thread, as
// demoPiecesArriveOverTime() does.
Exchange post(int port, const std::string &target, const std::string &body,
              const std::function<void()> &onFirstRead = nullptr)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60);
    // The target already holds its path and query in their final form, so the client must send it
    // as written.
    client.set_url_encode(false);
    Exchange out;
    httplib::Request req;
    req.method = "POST";
    req.path = target;
    req.headers.emplace("Content-Type", "application/json");
    req.body = body;
    // With a receiver set, httplib hands the body over here and leaves the result's own body
    // empty, so the bytes have to be gathered by hand. Returning false would cancel the request.
    req.content_receiver = [&](const char *data, std::size_t length, uint64_t, uint64_t) {
        // The steady clock is not moved by changes to the system time, and it is the same for all
        // threads of the process, so the times of two exchanges that overlap can be compared.
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        out.reads.emplace_back(std::chrono::duration_cast<std::chrono::milliseconds>(now).count(),
                               std::string(data, length));
        out.body.append(data, length);
        // The read has just been appended, so a size of 1 holds for the first read alone and the
        // callback runs once at most.
        if (out.reads.size() == 1 && onFirstRead)
            onFirstRead();
        return true;
    };
    const auto result = client.send(req);
    // On failure the status and headers keep their defaults, while the body and reads received
    // before the break stay in the result.
    if (result) {
        out.status = result->status;
        out.headers = result->headers;
    }
    return out;
}

// The data of each event, when the body is nothing but "data: ...\n\n" events (several data lines
// of one event joined by "\n"); `why` says what else it found.
std::vector<std::string> eventsOf(const std::string &body, std::string &why)
{
    // On a fault the events found so far are returned and `why` is set. On success `why` is left
    // untouched, so callers pass an empty string and check that it is still empty.
    std::vector<std::string> events;
    std::size_t pos = 0;
    while (pos < body.size()) {
        // For "data: a\n\ndata: b\n\n" the first search finds 7, the event is "a", and the next
        // search starts at 9. Only a double LF separates events here, so CR line ends passed on
        // from a provider would show up as a fault.
        const auto end = body.find("\n\n", pos);
        if (end == std::string::npos) {
            why = "an event without its blank line: " + body.substr(pos);
            return events;
        }
        std::string data;
        std::istringstream lines(body.substr(pos, end - pos));
        bool first = true;
        for (std::string line; std::getline(lines, line);) {
            // Strict on purpose of the check: a comment such as ": PROCESSING" or a "data:"
            // without its space is legal in an event stream, but the service must not send either,
            // so both are faults here.
            if (line.rfind("data: ", 0) != 0) {
                why = "a line that is not data: " + line;
                return events;
            }
            // Drops the six characters of "data: " and puts a line break before every line but the
            // first: "data: a\ndata: b" becomes "a\nb".
            data += (first ? "" : "\n") + line.substr(6);
            first = false;
        }
        events.push_back(data);
        pos = end + 2;
    }
    return events;
}

// A streamed answer put back together, checking every chunk's shape on the way.
struct Reassembled
{
    std::string content;
    // Tells an answer with no content piece from one whose text is empty; it is compared with
    // whether the whole answer's content is a string or null.
    bool hasContent = false;
    ojson toolCalls = ojson::array(); // {"id", "name", "arguments", "pieces"}
    std::string finishReason;
    int contentPieces = 0;
    bool done = false;
    std::string why; // the first fault found
};

// Expects a role chunk, then content or tool call pieces, then a finish chunk, then "[DONE]". With
// five events, 0 is the role, 1 and 2 are pieces, 3 is the finish and 4 is "[DONE]". The walk goes
// on after a fault, so the result may be partial; callers have to check `why` before they trust
// the other fields.
Reassembled reassemble(const std::vector<std::string> &events, const std::string &model)
{
    Reassembled r;
    auto fault = [&r](std::size_t i, const std::string &what) {
        // Later faults are often consequences of the first, so only the first is kept.
        if (r.why.empty())
            r.why = "event " + std::to_string(i) + ": " + what;
    };
    if (events.size() < 3 || events.back() != "[DONE]")
        fault(events.size(), "the stream does not end with [DONE] after a role and a finish chunk");
    ojson first;
    // Leaves out the last event, which is "[DONE]" and not JSON. Written as i + 1 < size because
    // size - 1 would wrap round to a huge number for an empty list.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        const auto chunk = parseJson(events[i]);
        if (!chunk.is_object()) {
            fault(i, "not a JSON object: " + events[i]);
            continue;
        }
        // The first chunk sets the id and creation time that every later chunk has to repeat;
        // compared with itself it passes.
        if (i == 0)
            first = chunk;
        if (chunk.value("object", "") != "chat.completion.chunk" || !chunk["id"].is_string()
            || chunk["id"].get<std::string>().empty() || chunk["id"] != first["id"] || !chunk["created"].is_number()
            || chunk["created"] != first["created"] || chunk.value("model", "") != model)
            fault(i, "id, object, created or model wrong: " + events[i]);
        if (!chunk["choices"].is_array() || chunk["choices"].size() != 1 || chunk["choices"][0]["index"] != 0
            || !chunk["choices"][0]["delta"].is_object()) {
            fault(i, "not one choice with a delta: " + events[i]);
            continue;
        }
        const auto &choice = chunk["choices"][0];
        const auto &delta = choice["delta"];
        // The finish chunk is the one before "[DONE]": with five events that is i == 3, since 3 +
        // 2 == 5.
        const bool last = i + 2 == events.size();
        if (last) {
            if (!choice["finish_reason"].is_string() || !delta.empty())
                fault(i, "the last chunk needs an empty delta and a finish reason: " + events[i]);
            else
                r.finishReason = choice["finish_reason"].get<std::string>();
            continue;
        }
        // The member has to be present and null; leaving it out is a fault as well.
        if (!choice.contains("finish_reason") || !choice["finish_reason"].is_null())
            fault(i, "finish_reason must be null before the end: " + events[i]);
        if (i == 0) {
            // An exact match: a role chunk that also carried an empty content would fail here.
            // Provider chunks, which may do that, are compared as text in the bridge tests and do
            // not come through this function.
            if (delta != ojson {{"role", "assistant"}})
                fault(i, "the first delta carries the role: " + events[i]);
            continue;
        }
        if (delta.contains("content")) {
            r.content += delta["content"].get<std::string>();
            r.hasContent = true;
            ++r.contentPieces;
            if (delta.size() != 1)
                fault(i, "a content piece carries more: " + events[i]);
            continue;
        }
        if (!delta.contains("tool_calls") || delta.size() != 1 || delta["tool_calls"].size() != 1) {
            fault(i, "neither content nor one tool call piece: " + events[i]);
            continue;
        }
        const auto &piece = delta["tool_calls"][0];
        const auto index = piece.value("index", -1);
        // The number of calls collected so far decides what a piece is. With one call collected,
        // index 1 opens the second call, index 0 adds to the first, and index 2 is a fault. Calls
        // therefore have to come one after the other, without interleaving.
        if (index == static_cast<int>(r.toolCalls.size())) { // the head of the next call
            if (!piece["id"].is_string() || piece["id"].get<std::string>().empty() || piece["type"] != "function"
                || !piece["function"]["name"].is_string() || piece["function"]["arguments"] != "")
                fault(i, "a tool call head needs id, type, name and empty arguments: " + events[i]);
            r.toolCalls.push_back({{"id", piece.value("id", "")},
                                   {"name", piece["function"].value("name", "")},
                                   {"arguments", ""},
                                   {"pieces", 0}});
        } else if (index == static_cast<int>(r.toolCalls.size()) - 1 && piece.size() == 2
                   && piece["function"].size() == 1 && piece["function"]["arguments"].is_string()) {
            // The arguments are JSON text cut at arbitrary points, so the pieces are joined as
            // text and not parsed one by one. The head is not counted in "pieces".
            auto &call = r.toolCalls[index];
            call["arguments"] = call["arguments"].get<std::string>() + piece["function"]["arguments"].get<std::string>();
            call["pieces"] = call["pieces"].get<int>() + 1;
        } else {
            fault(i, "an arguments piece is only index and function.arguments, for the current call: " + events[i]);
        }
    }
    r.done = !events.empty() && events.back() == "[DONE]";
    return r;
}

// A fake provider that streams: it answers every chat request with the scripted pieces, written
// one by one (or, for another content type, all at once).
class StreamingUpstream
{
public:
    // The tests fill this by position, as in {200, type, pieces, 0, false, true}, so changing the
    // order of the members changes what those scripts mean.
    struct Script
    {
        int status = 200;
        std::string contentType = "text/event-stream";
        std::vector<std::string> pieces;
        // Waited before each piece except the first, so a script of 101 pieces at 100 ms takes
        // about ten seconds.
        int pauseMs = 0;
        bool breakOff = false; // end the connection after the pieces without the stream's end
        bool gateLast = false; // hold the last piece back until openGate() (10 s at most)
    };

    // Returns once the server is accepting requests, so baseUrl() can be used straight away. Each
    // request is answered with the script from its beginning.
    explicit StreamingUpstream(Script script) : m_script(std::move(script))
    {
        m_server.Post("/v1/chat/completions", [this](const httplib::Request &req, httplib::Response &res) {
            {
                // Requests are handled on httplib's threads while the test reads these lists from
                // its own, so both sides take the mutex.
                std::lock_guard lock(m_mutex);
                m_requests.push_back(req.body);
                m_authorizations.push_back(req.get_header_value("Authorization"));
            }
            res.status = m_script.status;
            // An answer of another type goes out in one go with its length, and pauseMs, breakOff
            // and gateLast have no effect on it.
            if (m_script.contentType != "text/event-stream") {
                std::string body;
                for (const auto &piece : m_script.pieces)
                    body += piece;
                res.set_content(body, m_script.contentType);
                return;
            }
            // The position has to outlive this handler, because httplib calls the provider after
            // the handler has returned. A shared pointer keeps it alive and common to any copies
            // of the lambda, and a new one per request starts the script again at 0.
            auto next = std::make_shared<std::size_t>(0);
            res.set_chunked_content_provider(
                m_script.contentType,
                [this, next](std::size_t, httplib::DataSink &sink) {
                    // httplib calls this repeatedly until the stream is done or false is returned.
                    // With two pieces, calls 0 and 1 write them and call 2 ends the stream.
                    const std::size_t i = (*next)++;
                    if (i >= m_script.pieces.size()) {
                        // Returning false without done() leaves out the terminating chunk, so the
                        // reader sees a connection that broke and not an answer that ended.
                        if (m_script.breakOff)
                            return false;
                        sink.done();
                        return true;
                    }
                    if (i > 0 && m_script.pauseMs)
                        std::this_thread::sleep_for(std::chrono::milliseconds(m_script.pauseMs));
                    if (m_script.gateLast && i + 1 == m_script.pieces.size()) {
                        std::unique_lock lock(m_mutex);
                        // The wait gives up the mutex while it sleeps, which lets openGate() take
                        // it. The result is true if the gate opened in time and false after ten
                        // seconds; the piece is sent in both cases, so the test has to look at
                        // gateWasOpen().
                        m_gateWasOpen = m_gate.wait_for(lock, std::chrono::seconds(10), [this] { return m_gateOpen; });
                    }
                    // A failed write means that the reader has closed its end, and false stops
                    // httplib from asking for more pieces.
                    if (!sink.write(m_script.pieces[i].data(), m_script.pieces[i].size())) {
                        m_clientLeft = true;
                        return false;
                    }
                    return true;
                },
                [this](bool whole) {
                    // Called when httplib lets go of the provider, with false if the stream did
                    // not run to its end. It catches a reader whose departure was noticed outside
                    // a write; a break that the script itself asked for does not count.
                    if (!whole && !m_script.breakOff)
                        m_clientLeft = true;
                });
        });
        // Binding before the thread starts means the port is known, and no longer changes, by the
        // time anything else can read it.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() has an effect only on a running server. Without this wait, an upstream destroyed
        // right after it was built, as in the "unreachable" row, could miss its stop and hang in
        // join().
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StreamingUpstream()
    {
        // The order matters: a handler waiting at the gate would hold up the shutdown for as long
        // as ten seconds, so the gate opens first. stop() then makes the listening call return,
        // and join() has to follow because destroying a joinable thread ends the program.
        openGate();
        m_server.stop();
        m_thread.join();
    }

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // Returns a copy made under the lock, so the caller can go through it while further requests
    // are being recorded.
    std::vector<std::string> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    std::vector<std::string> authorizations() const
    {
        std::lock_guard lock(m_mutex);
        return m_authorizations;
    }
    // The gate stays open once opened, so calling this before the last piece is reached works too:
    // the wait then returns at once.
    void openGate()
    {
        std::lock_guard lock(m_mutex);
        m_gateOpen = true;
        m_gate.notify_all();
    }
    // False as well when no gated piece has been reached yet, so it says something only after the
    // exchange is over.
    bool gateWasOpen() const
    {
        std::lock_guard lock(m_mutex);
        return m_gateWasOpen;
    }
    bool clientLeft() const { return m_clientLeft; }

private:
    Script m_script;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_gate;
    bool m_gateOpen = false;
    bool m_gateWasOpen = false;
    std::atomic<bool> m_clientLeft = false;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_authorizations;
};

// For data on a single line. A line break inside it would leave the second line without its "data:
// ", which is why the "several data lines" row builds its bytes by hand.
std::string sse(const std::string &data)
{
    return "data: " + data + "\n\n";
}

// A provider's chunk: {"id", "object", "created", "model", "choices": [{index 0, delta, finish_reason}]}.
std::string providerChunk(const ojson &delta, const ojson &finishReason = nullptr)
{
    // The tests compare this text byte for byte with what the client receives, so the member order
    // and spacing produced here are part of the expected result. The default nullptr for the
    // finish reason becomes a JSON null.
    return ojson {{"id", "chatcmpl-up"},
                  {"object", "chat.completion.chunk"},
                  {"created", 1700000000},
                  {"model", "llama3"},
                  {"choices", ojson::array({{{"index", 0}, {"delta", delta}, {"finish_reason", finishReason}}})}}
        .dump();
}

// Bytes cut every `size` characters, so events and lines arrive split anywhere.
std::vector<std::string> cut(const std::string &bytes, std::size_t size)
{
    std::vector<std::string> pieces;
    // The last piece takes what is left: ten bytes cut by 4 give 4, 4 and 2. Empty input gives no
    // pieces, and a size of 0 would never advance.
    for (std::size_t i = 0; i < bytes.size(); i += size)
        pieces.push_back(bytes.substr(i, size));
    return pieces;
}

// The model map sends every model name to "llama3", so a forwarded request that still names the
// client's model shows that the mapping was skipped.
ServiceConfig bridgeConfig(const std::string &upstreamUrl)
{
    ServiceConfig config;
    config.upstreamUrl = upstreamUrl;
    config.upstreamKey = kUpstreamKey;
    config.modelMap = ServiceConfig::parseModelMap("*=llama3");
    return config;
}

// Works on its own copy, so the same request can be sent whole and streamed; a "stream" member
// already there is overwritten.
ojson streamed(ojson request)
{
    request["stream"] = true;
    return request;
}

// The message content is a list of typed parts and not a plain string. ojson::array() is spelled
// out because nested braces alone can be read as an object when their elements look like name and
// value pairs.
ojson articleRequest(const std::string &model)
{
    return {{"model", model},
            {"messages", ojson::array({{{"role", "user"},
                                        {"content", ojson::array({{{"type", "text"},
                                                                   {"text", "Generate a detailed article on the topic of Tides\n"
                                                                            "with the following keywords: moon, sea"}}})}}})},
            {"tools", ojson::array({{{"type", "function"}, {"function", {{"name", "_generateImage"}}}}})},
            {"tool_choice", "auto"},
            {"chatsession", "1700000000000"},
            {"dataType", "article"}};
}

// Gives each kept turn as role and text, for example "user:Hello". It reads the history from the
// service's bridge, so it is meant for services made with bridgeConfig().
std::vector<std::string> historyTexts(ServiceUnderTest &service, const std::string &session)
{
    std::vector<std::string> texts;
    for (const auto &turn : service.server().bridge()->history(session))
        texts.push_back(turn["role"].get<std::string>() + ":" + turn["content"].get<std::string>());
    return texts;
}
} // namespace

// QtTest runs each "_data" function first and then its test once per row, all on this one object.
// What a test changes in m_demo is therefore still there for the tests after it.
class TestServiceStreaming : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before any data function, which lets the tables build m_key into their rows. The limit
    // of 65536 bytes exists for the "too large" row, and the other requests to this service have
    // to stay below it.
    void initTestCase()
    {
        ServiceConfig config;
        config.maxBodyBytes = 64 * 1024;
        m_demo = std::make_unique<ServiceUnderTest>(config);
        m_key = m_demo->issueKey();
    }
    void cleanupTestCase() { m_demo.reset(); }

    void demoStreamsTheWholeAnswer_data();
    void demoStreamsTheWholeAnswer();
    void demoPiecesArriveOverTime();
    void wholeAnswerUnchanged_data();
    void wholeAnswerUnchanged();
    void everyChatReplyAdvertisesStreaming_data();
    void everyChatReplyAdvertisesStreaming();
    void bridgePassesTheStreamOn_data();
    void bridgePassesTheStreamOn();
    void bridgeEventsLeaveAsTheyCome();
    void bridgeWholeAnswerPassedOnWhole();
    void bridgeFailures_data();
    void bridgeFailures();
    void clientLeavesMidStream_data();
    void clientLeavesMidStream();

private:
    // The key belongs to m_demo and is of no use for other services; the bridge tests issue a key
    // of their own and build the query themselves.
    std::string target(const char *path) const { return std::string(path) + "?vantorkey=" + m_key; }

    std::unique_ptr<ServiceUnderTest> m_demo;
    std::string m_key;
};

// The wording of each message picks the kind of answer the demo gives. No expected text is listed,
// because the test gets it by asking for the same answer unstreamed.
void TestServiceStreaming::demoStreamsTheWholeAnswer_data()
{
    QTest::addColumn<std::string>("path");
    QTest::addColumn<std::string>("request");
    const auto chat = [](const std::string &text) { return clientChatRequest("gpt-4o", text).dump(); };
    QTest::addRow("greeting") << std::string(kChatPath) << chat("hello");
    // The fox takes four bytes in UTF-8, so text cut by bytes instead of characters could end a
    // piece in the middle of it and spoil the chunk or the joined text.
    QTest::addRow("code and text beyond ASCII") << std::string(kChatPath) << chat("Explain Ünïcödé 🦊 with code, please");
    QTest::addRow("tool call with arguments beyond ASCII") << std::string(kChatPath) << chat("What's the weather in Zürich?");
    QTest::addRow("tool call with empty arguments") << std::string(kChatPath) << chat("What can you do?");
    QTest::addRow("image tool call") << std::string(kChatPath) << chat("Draw a cartoon fox reading a book");
    QTest::addRow("article with a picture call") << std::string(kArticlePath) << articleRequest("deepseek-chat").dump();
}

// Sends the same request twice, first whole and then streamed, and holds the stream to the whole
// answer. This relies on the demo giving the same text and tool calls for the same request each
// time.
void TestServiceStreaming::demoStreamsTheWholeAnswer()
{
    QFETCH(std::string, path);
    QFETCH(std::string, request);
    const auto whole = post(m_demo->port(), target(path.c_str()), request);
    QCOMPARE(whole.status, 200);
    const auto answer = parseJson(whole.body);
    const auto &message = answer["choices"][0]["message"];

    const auto reply = post(m_demo->port(), target(path.c_str()), streamed(parseJson(request)).dump());
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"), std::string("text/event-stream"));
    QCOMPARE(reply.header("Cache-Control"), std::string("no-cache"));
    QCOMPARE(reply.header("X-Quillmate-Stream"), std::string("1"));
    QCOMPARE(reply.header("Transfer-Encoding"), std::string("chunked"));
    std::string why;
    const auto events = eventsOf(reply.body, why);
    QVERIFY2(why.empty(), why.c_str());
    // The chunks have to name the model that the request asked for; the article row uses a
    // different one, so a fixed name would be noticed.
    const auto got = reassemble(events, parseJson(request)["model"].get<std::string>());
    QVERIFY2(got.why.empty(), got.why.c_str());
    QVERIFY(got.done);

    QCOMPARE(got.finishReason, answer["choices"][0]["finish_reason"].get<std::string>());
    // An answer whose content is null must not send content pieces at all, not even an empty one.
    QCOMPARE(got.hasContent, message["content"].is_string());
    if (got.hasContent) {
        QCOMPARE(got.content, message["content"].get<std::string>());
        QVERIFY2(got.contentPieces > 5, "the text comes a few words at a time");
    }
    // Falls back to an empty list, so an answer without tool calls compares 0 with 0 and skips the
    // loop.
    const auto expectedCalls = message.value("tool_calls", ojson::array());
    QCOMPARE(got.toolCalls.size(), expectedCalls.size());
    for (std::size_t i = 0; i < expectedCalls.size(); ++i) {
        const auto &call = got.toolCalls[i];
        QCOMPARE_JSON(call["name"], expectedCalls[i]["function"]["name"]);
        QCOMPARE_JSON(call["arguments"], expectedCalls[i]["function"]["arguments"]);
        // Each reply makes its own call ids, so the streamed one cannot equal the whole answer's;
        // just the prefix is checked.
        QVERIFY(call["id"].get<std::string>().rfind("call_", 0) == 0);
        // Three pieces at most, and no empty ones: arguments of "{}" are 2 bytes long and come in
        // 2 pieces, ten bytes come in 3, and an empty string would come in none.
        const auto length = expectedCalls[i]["function"]["arguments"].get<std::string>().size();
        QVERIFY2(call["pieces"].get<int>() == static_cast<int>(std::min<std::size_t>(length, 3)),
                 "the arguments come in a few pieces");
    }
}

void TestServiceStreaming::demoPiecesArriveOverTime()
{
    const auto request = streamed(clientChatRequest("gpt-4o", "hello")).dump();
    Exchange other;
    // A whole answer asked for while the stream runs must not wait for it.
    std::thread meanwhile;
    // The second request starts at the first read, so it is certain to overlap the stream. It
    // needs its own thread because a blocking call in the callback would stop the reading whose
    // times are measured.
    const auto reply = post(m_demo->port(), target(kChatPath), request, [&] {
        meanwhile = std::thread([&] { other = post(m_demo->port(), target(kChatPath), clientChatRequest("gpt-4o", "hi").dump()); });
    });
    // Joined before the first check: a failing QCOMPARE returns from the function, and destroying
    // a thread that is still joinable would end the program. The join also makes it valid to read
    // `other` here.
    meanwhile.join();
    QCOMPARE(reply.status, 200);
    QCOMPARE(other.status, 200);
    QVERIFY(!other.reads.empty());

    std::string why;
    const auto events = eventsOf(reply.body, why);
    QVERIFY2(why.empty(), why.c_str());
    // Each event is read on its own: the first was in hand long before the last piece was made.
    QVERIFY(reply.reads.size() >= events.size());
    // The first read has to begin at the start of an event, so that its time really is the time at
    // which the first event came.
    QCOMPARE(reply.reads.front().second.rfind("data: ", 0), 0u);
    const qint64 firstAt = reply.reads.front().first;
    const qint64 lastAt = reply.reads.back().first;
    // Three events are not pieces of text: the role, the finish and "[DONE]". The remaining n
    // pieces have n - 1 pauses between them, hence 4. With 12 events there are 9 pieces and 8
    // pauses, so at least 240 ms.
    const qint64 pauses = static_cast<qint64>(events.size() - 4) * 30; // between the pieces, at least
    // Only a lower bound is checked, so a slow machine, which stretches the stream, does not make
    // this fail.
    QVERIFY2(lastAt - firstAt >= pauses,
             qPrintable(QStringLiteral("all events came within %1 ms; the pauses alone take %2 ms")
                            .arg(lastAt - firstAt)
                            .arg(pauses)));
    QVERIFY2(other.reads.back().first < lastAt, "a whole answer waited for the stream");
}

// Only a JSON true asks for a stream. A false, the text "true" and the number 1 all have to give
// the ordinary whole answer.
void TestServiceStreaming::wholeAnswerUnchanged_data()
{
    QTest::addColumn<std::string>("path");
    QTest::addColumn<std::string>("request");
    const auto chat = clientChatRequest("gpt-4o", "hello");
    QTest::addRow("no stream member") << std::string(kChatPath) << chat.dump();
    auto off = chat;
    off["stream"] = false;
    QTest::addRow("stream false") << std::string(kChatPath) << off.dump();
    auto text = chat;
    text["stream"] = "true";
    QTest::addRow("stream as text") << std::string(kChatPath) << text.dump();
    auto number = chat;
    number["stream"] = 1;
    QTest::addRow("stream as number") << std::string(kChatPath) << number.dump();
    QTest::addRow("tool call") << std::string(kChatPath) << clientChatRequest("gpt-4o", "weather in Oslo").dump();
    QTest::addRow("article") << std::string(kArticlePath) << articleRequest("gpt-4o").dump();
}

void TestServiceStreaming::wholeAnswerUnchanged()
{
    QFETCH(std::string, path);
    QFETCH(std::string, request);
    const auto reply = post(m_demo->port(), target(path.c_str()), request);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"), std::string("application/json; charset=utf-8"));
    // A whole answer states its exact size and is not chunked, which is how a client can tell it
    // from a stream apart from its content type.
    QCOMPARE(reply.header("Content-Length"), std::to_string(reply.body.size()));
    QCOMPARE(reply.headerCount("Transfer-Encoding"), 0u);
    // Byte for byte the demo's whole answer (its id and time are the reply's own).
    const auto parsed = parseJson(request);
    // The expected answer is made here in the test by a fresh DemoAssistant, without the service
    // in between, so anything the service adds or reorders on the way shows up.
    auto expected = path == kArticlePath ? DemoAssistant().article(parsed) : DemoAssistant().chat(parsed);
    const auto got = parseJson(reply.body);
    // The id and time differ from one answer to the next, so they are copied from the reply.
    // Assigning to members that already exist keeps their place, and the byte comparison below
    // still checks the order. The ids of tool calls are treated the same way.
    expected["id"] = got["id"];
    expected["created"] = got["created"];
    const auto &calls = got["choices"][0]["message"];
    if (calls.contains("tool_calls"))
        for (std::size_t i = 0; i < calls["tool_calls"].size(); ++i)
            expected["choices"][0]["message"]["tool_calls"][i]["id"] = calls["tool_calls"][i]["id"];
    QCOMPARE(reply.body, expected.dump());
}

// Covers whole answers, streams and errors raised at different stages: the key, the JSON, the
// messages and the size. The header must be there in all of them, since a client may meet any of
// these first.
void TestServiceStreaming::everyChatReplyAdvertisesStreaming_data()
{
    QTest::addColumn<std::string>("path");
    QTest::addColumn<std::string>("query");
    QTest::addColumn<std::string>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<std::string>("contentType");
    const std::string key = "?vantorkey=" + m_key;
    const auto chat = clientChatRequest("gpt-4o", "hello");
    const std::string json = "application/json; charset=utf-8";
    QTest::addRow("whole") << std::string(kChatPath) << key << chat.dump() << 200 << json;
    QTest::addRow("stream") << std::string(kChatPath) << key << streamed(chat).dump() << 200
                            << std::string("text/event-stream");
    QTest::addRow("article whole") << std::string(kArticlePath) << key << articleRequest("gpt-4o").dump() << 200 << json;
    QTest::addRow("article stream") << std::string(kArticlePath) << key << streamed(articleRequest("gpt-4o")).dump()
                                    << 200 << std::string("text/event-stream");
    // Errors before a stream starts are the usual JSON errors.
    QTest::addRow("wrong key, stream asked") << std::string(kChatPath) << std::string("?vantorkey=wrong")
                                             << streamed(chat).dump() << 401 << json;
    QTest::addRow("no key") << std::string(kChatPath) << std::string() << chat.dump() << 401 << json;
    // The closing brace is missing, so the body is not JSON even though it seems to ask for a
    // stream, and the answer is a plain 400.
    QTest::addRow("not json") << std::string(kChatPath) << key << std::string("{\"stream\":true") << 400 << json;
    QTest::addRow("no messages, stream asked") << std::string(kChatPath) << key
                                               << std::string(R"({"model":"gpt-4o","messages":[],"stream":true})")
                                               << 400 << json;
    // The text alone is 70 * 1024 = 71680 bytes, above the limit of 65536 set in initTestCase().
    QTest::addRow("too large") << std::string(kChatPath) << key
                               << streamed(clientChatRequest("gpt-4o", std::string(70 * 1024, 'a'))).dump() << 413
                               << json;
}

void TestServiceStreaming::everyChatReplyAdvertisesStreaming()
{
    QFETCH(std::string, path);
    QFETCH(std::string, query);
    QFETCH(std::string, body);
    QFETCH(int, status);
    QFETCH(std::string, contentType);
    const auto reply = post(m_demo->port(), path + query, body);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.header("Content-Type"), contentType);
    // Counted as well as compared, because a header added at two places in the service would still
    // read as "1".
    QCOMPARE(reply.headerCount("X-Quillmate-Stream"), 1u);
    QCOMPARE(reply.header("X-Quillmate-Stream"), std::string("1"));
    if (status != 200)
        QVERIFY(parseJson(reply.body)["error"].is_object());
}

// Each row gives the same meaning in another byte form. `pieces` are the writes of the provider
// and need not match event borders; `events` is what has to come out, always closed by "[DONE]";
// `history` is what the session keeps.
void TestServiceStreaming::bridgePassesTheStreamOn_data()
{
    QTest::addColumn<std::vector<std::string>>("pieces");       // what the provider sends
    QTest::addColumn<std::vector<std::string>>("events");       // the data of the events the client gets
    QTest::addColumn<std::vector<std::string>>("history");      // the session's turns afterwards

    // The empty content beside the role has to reach the client unchanged, although it adds
    // nothing to the text kept for the session.
    const auto role = providerChunk({{"role", "assistant"}, {"content", ""}});
    const auto hel = providerChunk({{"content", "Hel"}});
    const auto lo = providerChunk({{"content", "lo there"}});
    const auto stop = providerChunk(ojson::object(), "stop");
    {
        const std::string bytes = sse(role) + sse(hel) + sse(lo) + sse(stop) + sse("[DONE]");
        // The first cut of 7 bytes is "data: {", so events and even the separators between them
        // arrive in parts. The client still has to get the same events as from an uncut stream.
        QTest::addRow("text, cut anywhere") << cut(bytes, 7) << std::vector<std::string> {role, hel, lo, stop, "[DONE]"}
                                            << std::vector<std::string> {"user:Hello", "assistant:Hello there"};
    }
    {
        // Two calls at once, their arguments split mid-key and interleaved.
        const auto head0 = providerChunk({{"tool_calls", ojson::array({{{"index", 0}, {"id", "call_a"}, {"type", "function"},
                                                                        {"function", {{"name", "_generateWeather"}, {"arguments", ""}}}}})}});
        // Unlike the first head, this one already carries the start of its arguments. Collected by
        // index, call 1 is {"pro + mpt":"fjord"} and call 0 is {"q":"Os + lo"}; joined in order of
        // arrival, they would be mixed up.
        const auto head1 = providerChunk({{"tool_calls", ojson::array({{{"index", 1}, {"id", "call_b"}, {"type", "function"},
                                                                        {"function", {{"name", "_generateImage"}, {"arguments", "{\"pro"}}}}})}});
        const auto args0a = providerChunk({{"tool_calls", ojson::array({{{"index", 0}, {"function", {{"arguments", "{\"q\":\"Os"}}}}})}});
        const auto args1 = providerChunk({{"tool_calls", ojson::array({{{"index", 1}, {"function", {{"arguments", "mpt\":\"fjord\"}"}}}}})}});
        const auto args0b = providerChunk({{"tool_calls", ojson::array({{{"index", 0}, {"function", {{"arguments", "lo\"}"}}}}})}});
        const auto calls = providerChunk(ojson::object(), "tool_calls");
        const std::string bytes = sse(role) + sse(head0) + sse(head1) + sse(args0a) + sse(args1) + sse(args0b) + sse(calls) + sse("[DONE]");
        QTest::addRow("parallel tool calls")
            << cut(bytes, 64) << std::vector<std::string> {role, head0, head1, args0a, args1, args0b, calls, "[DONE]"}
            << std::vector<std::string> {"user:Hello",
                                         "assistant:[called the tool _generateWeather with {\"q\":\"Oslo\"}]\n"
                                         "[called the tool _generateImage with {\"prompt\":\"fjord\"}]\n"};
    }
    {
        // CRLF line ends, comments while waiting, "data:" without its space, no [DONE] at the end.
        const std::string bytes = ": PROCESSING\r\n\r\ndata:" + role + "\r\n\r\n: PROCESSING\r\n\r\ndata: " + hel
            + "\r\n\r\ndata:" + lo + "\r\n\r\ndata: " + stop + "\r\n\r\n";
        // Cutting by 5 parts a CR from its LF: the first comment ends at byte 11, its line ends
        // take bytes 12 to 15, and a piece ends after byte 14. A reader that counted the late LF
        // as a line of its own would see a blank line too many. The finish reason marks the answer
        // as complete, so the service adds the missing "[DONE]".
        QTest::addRow("CRLF, comments, no [DONE]") << cut(bytes, 5) << std::vector<std::string> {role, hel, lo, stop, "[DONE]"}
                                                   << std::vector<std::string> {"user:Hello", "assistant:Hello there"};
    }
    {
        const std::string bytes = "data: " + role + "\r\rdata: " + hel + "\r\r: waiting\r\rdata: " + lo + "\r\rdata: " + stop
            + "\r\rdata: [DONE]\r\r";
        // An event stream may end its lines with CR alone, so "\r\r" closes an event. The client
        // still gets LF, since eventsOf() accepts nothing else.
        QTest::addRow("lone CR line ends") << cut(bytes, 3) << std::vector<std::string> {role, hel, lo, stop, "[DONE]"}
                                           << std::vector<std::string> {"user:Hello", "assistant:Hello there"};
    }
    {
        const auto leak = providerChunk({{"content", std::string("key ") + kUpstreamKey}});
        const auto scrubbed = providerChunk({{"content", "key [redacted]"}});
        // The key is replaced both in the event that goes out and in the turn kept for the
        // session, which would otherwise carry it into later requests.
        QTest::addRow("provider key scrubbed") << std::vector<std::string> {sse(role) + sse(leak) + sse(stop) + sse("[DONE]")}
                                               << std::vector<std::string> {role, scrubbed, stop, "[DONE]"}
                                               << std::vector<std::string> {"user:Hello", "assistant:key [redacted]"};
    }
    {
        // Members the service does not know, and a number beyond 2^53, go on exactly as written.
        const std::string vendor = R"({"id":"x","object":"chat.completion.chunk","created":1,"model":"m","system_fingerprint":"fp",)"
                                   R"("choices":[{"index":0,"delta":{"content":"Hi"},"finish_reason":null}],"x_vendor":{"seed":123456789012345678901234}})";
        // The seed has 24 digits, more than a 64-bit integer holds. Parsing the event and writing
        // it out again would turn it into a rounded floating point number, so the event's own text
        // has to be passed on.
        QTest::addRow("vendor members unchanged")
            << std::vector<std::string> {sse(role) + sse(vendor) + sse(stop) + sse("[DONE]")}
            << std::vector<std::string> {role, vendor, stop, "[DONE]"}
            << std::vector<std::string> {"user:Hello", "assistant:Hi"};
    }
    {
        // One event written on several data lines stays one event.
        const std::string split = R"({"id":"x","object":"chat.completion.chunk","created":1,"model":"m",)" "\n"
                                  R"("choices":[{"index":0,"delta":{"content":"Hi"},"finish_reason":null}]})";
        // The same JSON as `split`, with its line break turned into a second "data: " line. The
        // client gets two data lines again, which eventsOf() joins back into `split`.
        const std::string bytes = sse(role) + "data: " + R"({"id":"x","object":"chat.completion.chunk","created":1,"model":"m",)"
            + "\ndata: " + R"("choices":[{"index":0,"delta":{"content":"Hi"},"finish_reason":null}]})" + "\n\n" + sse(stop);
        QTest::addRow("several data lines") << std::vector<std::string> {bytes}
                                            << std::vector<std::string> {role, split, stop, "[DONE]"}
                                            << std::vector<std::string> {"user:Hello", "assistant:Hi"};
    }
}

void TestServiceStreaming::bridgePassesTheStreamOn()
{
    QFETCH(std::vector<std::string>, pieces);
    QFETCH(std::vector<std::string>, events);
    QFETCH(std::vector<std::string>, history);
    StreamingUpstream upstream({200, "text/event-stream", pieces});
    // Declared before the service, so it is destroyed after it and still catches what the service
    // logs while shutting down. The bridge tests below keep the same order.
    LogCapture log;
    ServiceUnderTest service(bridgeConfig(upstream.baseUrl()));
    const auto key = service.issueKey();
    const auto request = streamed(clientChatRequest("gpt-4o", "Hello", "s1"));
    const auto reply = post(service.port(), std::string(kChatPath) + "?vantorkey=" + key, request.dump());
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"), std::string("text/event-stream"));
    QCOMPARE(reply.header("X-Quillmate-Stream"), std::string("1"));
    std::string why;
    QCOMPARE(eventsOf(reply.body, why), events);
    QVERIFY2(why.empty(), why.c_str());
    QVERIFY(log.text().find(kUpstreamKey) == std::string::npos);

    // The provider was asked for a stream, with the key in the header only.
    const auto requests = upstream.requests();
    // Exactly one request: a retry or a second call for the same question would cost the provider
    // twice and shift the index used below.
    QCOMPARE(requests.size(), 1u);
    const auto forwarded = parseJson(requests[0]);
    QCOMPARE_JSON(forwarded["stream"], true);
    QCOMPARE_JSON(forwarded["model"], "llama3");
    QCOMPARE(forwarded["tools"], request["tools"]);
    QCOMPARE(upstream.authorizations()[0], std::string("Bearer ") + kUpstreamKey);

    // The answer is kept as a whole answer would be, and goes along with the next turn.
    QCOMPARE(historyTexts(service, "s1"), history);
    // The reply is ignored because only the forwarded request matters. The upstream records a
    // request before it answers, so the entry is there when post() returns; at(1) throws if no
    // second request was made.
    post(service.port(), std::string(kChatPath) + "?vantorkey=" + key,
         streamed(clientChatRequest("gpt-4o", "And then?", "s1")).dump());
    const auto next = parseJson(upstream.requests().at(1));
    // Index 2 of the four messages is the first answer, sent along from the session's history.
    // historyTexts() puts "assistant:" in front of it, so those ten characters are cut off before
    // comparing.
    QCOMPARE(next["messages"].size(), 4u);
    QCOMPARE_JSON(next["messages"][2]["content"], history[1].substr(std::string("assistant:").size()));
}

void TestServiceStreaming::bridgeEventsLeaveAsTheyCome()
{
    const auto role = providerChunk({{"role", "assistant"}});
    const auto text = providerChunk({{"content", "Hi"}});
    const auto stop = providerChunk(ojson::object(), "stop");
    // The provider holds its last piece back until the client has read the first event (10 s at
    // most): a service that gathered the stream first would make it wait all that time.
    StreamingUpstream upstream({200, "text/event-stream", {sse(role), sse(text), sse(stop) + sse("[DONE]")}, 0, false, true});
    ServiceUnderTest service(bridgeConfig(upstream.baseUrl()));
    // The first read opens the gate, so the result depends on the order of events and not on
    // measured times: the last piece can leave early only if the client already has the first
    // event.
    const auto reply = post(service.port(), std::string(kChatPath) + "?vantorkey=" + service.issueKey(),
                            streamed(clientChatRequest("gpt-4o", "Hello")).dump(), [&upstream] { upstream.openGate(); });
    QCOMPARE(reply.status, 200);
    QVERIFY2(upstream.gateWasOpen(), "the first event reached the client only after the provider's last piece");
    std::string why;
    QCOMPARE(eventsOf(reply.body, why), (std::vector<std::string> {role, text, stop, "[DONE]"}));
}

void TestServiceStreaming::bridgeWholeAnswerPassedOnWhole()
{
    // A provider that ignores "stream" answers one JSON document: the client gets it as today.
    const std::string completion = R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":null,)"
                                   R"("tool_calls":[{"id":"c1","type":"function","function":{"name":"_generateWeather","arguments":{"q":"Oslo"}}}]},)"
                                   R"("finish_reason":"tool_calls"}]})";
    // This content type makes the upstream send the document in one go, although the forwarded
    // request asks for a stream.
    StreamingUpstream upstream({200, "application/json", {completion}});
    ServiceUnderTest service(bridgeConfig(upstream.baseUrl()));
    const auto key = service.issueKey();
    const auto reply = post(service.port(), std::string(kChatPath) + "?vantorkey=" + key,
                            streamed(clientChatRequest("gpt-4o", "weather in Oslo", "s1")).dump());
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"), std::string("application/json; charset=utf-8"));
    QCOMPARE(reply.header("X-Quillmate-Stream"), std::string("1"));
    // Exactly what the whole request gets.
    const auto whole = post(service.port(), std::string(kChatPath) + "?vantorkey=" + key,
                            clientChatRequest("gpt-4o", "weather in Oslo", "s2").dump());
    QCOMPARE(reply.body, whole.body);
    // The provider sent the arguments as an object, {"q":"Oslo"}. The client has to get them as a
    // string holding that JSON, whether or not it asked for a stream.
    QCOMPARE_JSON(parseJson(reply.body)["choices"][0]["message"]["tool_calls"][0]["function"]["arguments"], R"({"q":"Oslo"})");
    // The message has no text, so the tool call is kept as a line of text in its place.
    QCOMPARE(historyTexts(service, "s1"),
             (std::vector<std::string> {"user:weather in Oslo",
                                        "assistant:[called the tool _generateWeather with {\"q\":\"Oslo\"}]\n"}));
}

// The rows above the mid-stream ones fail before any event has gone out and get a JSON error with
// a fitting status: the provider's 401 is passed on, while a 500 page, an error sent with 200 and
// a dead address become 502. After the first event the status is already sent as 200, so the
// failure has to be told inside the stream.
void TestServiceStreaming::bridgeFailures_data()
{
    QTest::addColumn<int>("upstreamStatus"); // 0: nobody listens
    QTest::addColumn<std::string>("contentType");
    QTest::addColumn<std::vector<std::string>>("pieces");
    QTest::addColumn<bool>("breakOff");
    QTest::addColumn<int>("status");
    QTest::addColumn<std::vector<std::string>>("events"); // empty: a JSON error, not a stream
    QTest::addColumn<std::string>("error");               // in the error's message

    const auto role = providerChunk({{"role", "assistant"}});
    const auto part = providerChunk({{"content", "Part"}});
    const std::string json = "application/json";
    const std::vector<std::string> none;
    QTest::addRow("refused, key echoed")
        << 401 << json << std::vector<std::string> {std::string(R"({"error":{"message":"Incorrect API key provided: )") + kUpstreamKey + "\"}}"}
        << false << 401 << none << std::string("Incorrect API key provided: [redacted]");
    QTest::addRow("html error page") << 500 << std::string("text/html") << std::vector<std::string> {"<html>oops</html>"}
                                     << false << 502 << none << std::string("HTTP 500 and no JSON");
    QTest::addRow("error with 200") << 200 << json << std::vector<std::string> {R"({"error":{"message":"model not found"}})"}
                                    << false << 502 << none << std::string("model not found");
    QTest::addRow("unreachable") << 0 << json << none << false << 502 << none << std::string("could not be reached");
    // Once events went out, a failure is an error event, and nothing is kept for the session.
    const std::string overloaded = std::string(R"({"error":{"message":"overloaded for )") + kUpstreamKey
        + R"(","type":"server_error","code":"busy"}})";
    // The provider goes on with "[DONE]" after its error, but the client's stream ends with the
    // error event; a "[DONE]" behind it would make the answer look complete.
    QTest::addRow("error event mid-stream")
        << 200 << std::string("text/event-stream") << std::vector<std::string> {sse(role), sse(part), sse(overloaded), sse("[DONE]")}
        << false << 200
        << std::vector<std::string> {role, part, R"({"error":{"message":"overloaded for [redacted]","type":"server_error","code":"busy"}})"}
        << std::string("overloaded for [redacted]");
    QTest::addRow("connection breaks mid-stream")
        << 200 << std::string("text/event-stream") << std::vector<std::string> {sse(role), sse(part)} << true << 200
        << std::vector<std::string> {role, part, R"({"error":{"message":"The model provider's answer broke off.","type":"upstream_error","code":"upstream_unavailable"}})"}
        << std::string("broke off");
    // The connection ends properly here, unlike in the row above, yet neither a finish reason nor
    // "[DONE]" came. The service has to notice this from the events themselves and reports it with
    // the same error.
    QTest::addRow("stream ends without a finish")
        << 200 << std::string("text/event-stream") << std::vector<std::string> {sse(role), sse(part)} << false << 200
        << std::vector<std::string> {role, part, R"({"error":{"message":"The model provider's answer broke off.","type":"upstream_error","code":"upstream_unavailable"}})"}
        << std::string("broke off");
}

void TestServiceStreaming::bridgeFailures()
{
    QFETCH(int, upstreamStatus);
    QFETCH(std::string, contentType);
    QFETCH(std::vector<std::string>, pieces);
    QFETCH(bool, breakOff);
    QFETCH(int, status);
    QFETCH(std::vector<std::string>, events);
    QFETCH(std::string, error);
    // Held by pointer so that it can be taken down before the request. A status of 0 is only the
    // table's mark for that case, so the server is built with 200 instead.
    auto upstream = std::make_unique<StreamingUpstream>(
        StreamingUpstream::Script {upstreamStatus ? upstreamStatus : 200, contentType, pieces, 0, breakOff});
    // The address has to be read while the upstream still exists; the "unreachable" row then uses
    // it with nothing listening behind it.
    const auto config = bridgeConfig(upstream->baseUrl());
    if (upstreamStatus == 0)
        upstream.reset(); // nobody listens there any more
    LogCapture log;
    ServiceUnderTest service(config);
    const auto key = service.issueKey();
    const auto reply = post(service.port(), std::string(kChatPath) + "?vantorkey=" + key,
                            streamed(clientChatRequest("gpt-4o", "Hello", "s1")).dump());
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.header("X-Quillmate-Stream"), std::string("1"));
    QVERIFY(reply.body.find(kUpstreamKey) == std::string::npos);
    QVERIFY(log.text().find(kUpstreamKey) == std::string::npos);
    // The client's key travels in the query of each request, so a service that logged request
    // targets in full would be caught here.
    QVERIFY(log.text().find(key) == std::string::npos);
    // Holds for both kinds of failure, as the message is in the body either way, as a JSON error
    // or as an error event.
    QVERIFY(reply.body.find(error) != std::string::npos);
    if (events.empty()) {
        QCOMPARE(reply.header("Content-Type"), std::string("application/json; charset=utf-8"));
        QVERIFY(parseJson(reply.body)["error"].is_object());
    } else {
        QCOMPARE(reply.header("Content-Type"), std::string("text/event-stream"));
        std::string why;
        QCOMPARE(eventsOf(reply.body, why), events);
        QVERIFY2(why.empty(), why.c_str());
    }
    // A failed turn leaves nothing behind, not even the user's message and not even when part of
    // the answer had already reached the client.
    QVERIFY(historyTexts(service, "s1").empty());
}

void TestServiceStreaming::clientLeavesMidStream_data()
{
    QTest::addColumn<bool>("bridge");
    QTest::addRow("demo") << false;
    QTest::addRow("bridge") << true;
}

// Works on a raw socket because post() reads an answer to its end, and here the connection has to
// be closed in the middle of it.
void TestServiceStreaming::clientLeavesMidStream()
{
    QFETCH(bool, bridge);
    // A provider that would go on for ten seconds.
    std::vector<std::string> pieces {sse(providerChunk({{"role", "assistant"}}))};
    for (int i = 0; i < 100; ++i)
        pieces.push_back(sse(providerChunk({{"content", "word "}})));
    // The pause of 100 ms before each of the 100 text pieces adds up to ten seconds. The waits
    // below allow 5, so they cannot be met by a provider that simply finished.
    StreamingUpstream upstream({200, "text/event-stream", pieces, 100});
    LogCapture log;
    // Without an upstream in the configuration the demo answers, and the fake provider stays idle
    // in that row.
    ServiceUnderTest service(bridge ? bridgeConfig(upstream.baseUrl()) : ServiceConfig());
    const auto key = service.issueKey();
    // The demo's quiz is its longest answer: several seconds of pieces.
    const auto request = streamed(clientChatRequest(
        "gpt-4o", bridge ? "Hello" : "Generate a detailed multiple-choice quiz on the topic of the solar system"));
    const std::string body = request.dump();
    // The request is put together by hand: a Host header, which HTTP/1.1 requires, the exact body
    // length in bytes, and a blank line before the body.
    const std::string http = "POST " + std::string(kChatPath) + "?vantorkey=" + key + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        + "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    const int socket = RawHttp::connectLoopback(service.port());
    QVERIFY(socket >= 0);
    // MSG_NOSIGNAL makes a closed connection show up as a failed send; otherwise SIGPIPE could end
    // the whole test program.
    QCOMPARE(::send(socket, http.data(), http.size(), MSG_NOSIGNAL), static_cast<ssize_t>(http.size()));
    std::string received;
    char buffer[4096];
    // The response head and the first event may come in separate reads, and "data: " itself may be
    // split, so the search covers everything received so far. A result of 0 means closed and a
    // negative one an error, and both fail the test.
    while (received.find("data: ") == std::string::npos) {
        const auto n = ::recv(socket, buffer, sizeof buffer, 0);
        QVERIFY(n > 0);
        received.append(buffer, static_cast<std::size_t>(n));
    }
    // Checked while the socket is still open. Without it, the wait for 0 below would also pass for
    // a service that never counted the stream.
    QCOMPARE(service.server().openStreams(), 1);
    ::close(socket);

    // The stream ends with its client, and so does the call to the provider.
    QTRY_COMPARE_WITH_TIMEOUT(service.server().openStreams(), 0, 5000);
    // The log is looked at once, without waiting, so the service has to write this line before it
    // lowers openStreams().
    QVERIFY(log.text().find("stream cut short") != std::string::npos);
    // The provider may notice later than the service's own count does, at its next write after a
    // pause, so this is waited for. It is skipped for the demo, which does not call the provider.
    if (bridge)
        QTRY_VERIFY_WITH_TIMEOUT(upstream.clientLeft(), 5000);
    // The service goes on serving.
    const auto after = service.client()->Get("/betav2/prompts-ajax.json");
    QVERIFY(after);
    QCOMPARE(after->status, 200);
}

// The class uses Q_OBJECT inside a .cpp file, so the .moc file generated from it has to be
// included after the class definition; without it the meta-object code would be missing at link
// time.
QTEST_MAIN(TestServiceStreaming)
#include "tst_service_streaming.moc"
