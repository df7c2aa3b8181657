#include "service_server.h"

#include "chat_reply.h"
#include "chat_stream.h"
#include "deadline_server.h"
#include "demo_feeds.h"
#include "image_drawing.h"
#include "pages.h"
#include "prompt_catalogue.h"
#include "registration_access.h"
#include "worker_pool.h"

#include <httplib.h>

#include <QByteArray>

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string_view>

namespace {
using json = nlohmann::ordered_json;

void sendJson(httplib::Response &res, int status, const json &body)
{
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

void sendHtml(httplib::Response &res, const std::string &html, int status = 200)
{
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(html, "text/html; charset=utf-8");
}

std::string base64(const std::string &bytes)
{
    return QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size())).toBase64().toStdString();
}

// A field of a multipart form, or of a url-encoded body/query when the form is not multipart.
std::string field(const httplib::Request &req, const char *name)
{
    if (req.has_file(name))
        return req.get_file_value(name).content;
    return req.get_param_value(name);
}

// The query of a GET the way browsers and the client write it: form-encoded, so "+" is a space.
// (httplib keeps "+" as it is.)
std::map<std::string, std::string> formQuery(const httplib::Request &req)
{
    std::map<std::string, std::string> values;
    const auto q = req.target.find('?');
    if (q == std::string::npos)
        return values;
    std::string query = req.target.substr(q + 1);
    std::size_t start = 0;
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string pair = query.substr(start, end - start);
        std::replace(pair.begin(), pair.end(), '+', ' ');
        const auto eq = pair.find('=');
        const auto name = httplib::detail::decode_url(pair.substr(0, eq), false);
        const auto value = eq == std::string::npos ? std::string() : httplib::detail::decode_url(pair.substr(eq + 1), false);
        if (!name.empty() && !values.count(name))
            values[name] = value;
        start = end + 1;
    }
    return values;
}

std::string valueOf(const std::map<std::string, std::string> &values, const char *name)
{
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
}

// The fields of a form body read through a content reader, after those of the query (which win,
// as with httplib's own parsing). httplib parses url-encoded bodies only up to 8 KB by itself, a
// limit built into the library; read this way the body may be as long as any other request.
// None when the body could not be read (res.status then says why: 413 when it is too large).
std::optional<httplib::Params> formFields(const httplib::Request &req, const httplib::ContentReader &read)
{
    httplib::Params fields = req.params;
    if (req.is_multipart_form_data()) {
        auto current = fields.end();
        const bool complete = read(
            [&](const httplib::MultipartFormData &part) {
                current = part.filename.empty() ? fields.emplace(part.name, std::string()) : fields.end();
                return true;
            },
            [&](const char *data, std::size_t length) {
                if (current != fields.end())
                    current->second.append(data, length);
                return true;
            });
        return complete ? std::optional(fields) : std::nullopt;
    }
    std::string body;
    const bool complete = read([&body](const char *data, std::size_t length) {
        body.append(data, length);
        return true;
    });
    if (!complete)
        return std::nullopt;
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
        httplib::detail::parse_query_text(body, fields);
    return fields;
}

std::string valueOf(const httplib::Params &values, const char *name)
{
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
}

// Connections left open (idle keep-alive ones, slow clients, long streams) each hold a worker:
// more are started as needed, so they do not keep others waiting. An idle connection holds one
// for kKeepAliveSeconds, a slow one until its deadline (DeadlineServer).
constexpr std::size_t kMaxWorkers = 512;
constexpr time_t kKeepAliveSeconds = 2;
constexpr std::size_t kRequestsPerConnection = 100;

// Both chat endpoints answer chat completions, and both can stream.
bool isChatPath(const std::string &path)
{
    return path == "/openai/v1/chat/completions" || path == "/openai/v1/chat/completionsarticle";
}

void startEventStream(httplib::Response &res, httplib::ContentProviderWithoutLength provider,
                      httplib::ContentProviderResourceReleaser releaser = nullptr)
{
    res.status = 200;
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(ChatStream::kContentType, std::move(provider), std::move(releaser));
}

// The demo's pace: a few words every 30 to 60 ms, the same for the same answer. Each pause sleeps
// on the connection's own worker, so other requests go on meanwhile.
std::chrono::milliseconds demoPause(std::size_t piece)
{
    return std::chrono::milliseconds(30 + (piece * 17) % 31);
}

using StreamEnded = std::function<void(bool whole)>;

void streamDemoAnswer(httplib::Response &res, const nlohmann::ordered_json &completion, StreamEnded ended)
{
    struct Pieces
    {
        std::vector<std::string> events;
        std::size_t next = 0;
    };
    auto pieces = std::make_shared<Pieces>();
    for (const auto &chunk : ChatStream::chunksOf(completion))
        pieces->events.push_back(ChatStream::event(chunk));
    pieces->events.emplace_back(ChatStream::kDoneEvent);
    startEventStream(res, [pieces](std::size_t, httplib::DataSink &sink) {
        const std::size_t i = pieces->next++;
        // The role goes at once; the finish reason and [DONE] follow the last piece at once.
        if (i > 0 && i + 2 < pieces->events.size())
            std::this_thread::sleep_for(demoPause(i));
        // A client that went away ends the stream (a write to it fails).
        if (!sink.is_writable() || !sink.write(pieces->events[i].data(), pieces->events[i].size()))
            return false;
        if (pieces->next == pieces->events.size())
            sink.done();
        return true;
    }, std::move(ended));
}

void streamBridgeAnswer(httplib::Response &res, std::shared_ptr<BridgeStream> stream, StreamEnded ended)
{
    startEventStream(
        res,
        [stream](std::size_t, httplib::DataSink &sink) {
            bool ended = false;
            std::string bytes;
            try {
                bytes = stream->next(ended);
            } catch (const std::exception &e) {
                // Past the handler no exception handler answers: the stream ends with an error event.
                std::cerr << "internal error: " << e.what() << std::endl;
                bytes = ChatStream::event(ChatReply::error("Internal server error.", "server_error", "500"));
                ended = true;
            }
            if (!bytes.empty() && !sink.write(bytes.data(), bytes.size()))
                return false;
            if (ended)
                sink.done();
            else if (!sink.is_writable())
                return false;
            return true;
        },
        // Runs however the stream ended: a client that went away takes the provider call with it.
        [stream, ended = std::move(ended)](bool whole) {
            stream->cancel();
            ended(whole);
        });
}

const char *kInvalidKey = "Invalid API key. Sign in to Quillmate again.";

// The browser half of a GitHub log-in's state (see LoginStates).
const std::string kLoginCookie = "quillmate_login_state";

// The value of one cookie among those the browser sent; "" when it sent none by that name.
std::string cookieValue(const httplib::Request &req, const std::string &name)
{
    const auto headers = req.headers.equal_range("Cookie");
    for (auto header = headers.first; header != headers.second; ++header) {
        const std::string &line = header->second;
        for (std::size_t start = 0; start < line.size();) {
            auto end = line.find(';', start);
            if (end == std::string::npos)
                end = line.size();
            auto pair = line.substr(start, end - start);
            pair.erase(0, std::min(pair.find_first_not_of(' '), pair.size()));
            const auto eq = pair.find('=');
            if (eq != std::string::npos && pair.compare(0, eq, name) == 0)
                return pair.substr(eq + 1);
            start = end + 1;
        }
    }
    return {};
}

// A URI component: letters, digits and -_.!~*'() as they are, every other byte as %XX.
std::string encodeComponent(const std::string &text)
{
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) || std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        }
    }
    return out;
}

std::string withoutTrailingSlash(std::string url)
{
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}
} // namespace

ServiceServer::ServiceServer(ServiceConfig config)
    : m_config(std::move(config)),
      m_keys(std::make_unique<KeyStore>(m_config.dataDir + "/service.sqlite3")),
      m_server(std::make_unique<DeadlineServer>(DeadlineServer::Limits {
          std::chrono::seconds(m_config.requestHeadSeconds), std::chrono::seconds(m_config.requestBodySeconds)}))
{
    if (m_config.bridgeMode())
        m_bridge = std::make_unique<UpstreamBridge>(m_config);
    m_server->set_payload_max_length(m_config.maxBodyBytes);
    m_server->set_keep_alive_timeout(kKeepAliveSeconds);
    m_server->set_keep_alive_max_count(kRequestsPerConnection);
    m_server->new_task_queue = [] { return new WorkerPool(kMaxWorkers); };
    // httplib also sets SO_REUSEPORT, which lets a second service bind a port that is in use and
    // share its connections; a port in use must be an error.
    m_server->set_socket_options([](socket_t socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    routes();
}

ServiceServer::~ServiceServer()
{
    stop();
}

bool ServiceServer::bind()
{
    if (m_config.port == 0)
        m_port = m_server->bind_to_any_port(m_config.host);
    else
        m_port = m_server->bind_to_port(m_config.host, m_config.port) ? m_config.port : -1;
    m_serving = m_port > 0; // run() follows
    if (m_port > 0) {
        m_server->widenBacklog();
        m_publicUrl = RegistrationAccess::publicUrl(m_config, m_port);
    }
    return m_port > 0;
}

bool ServiceServer::run()
{
    const bool served = m_server->listen_after_bind();
    m_serving = false;
    return served;
}

bool ServiceServer::start()
{
    if (!bind())
        return false;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([this, ended] {
        run();
        *ended = true;
    });
    // Serving, or the serving loop already gave up (it then never reports running).
    while (!m_server->is_running() && !*ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (*ended) {
        m_thread.join();
        return false;
    }
    return true;
}

void ServiceServer::stop()
{
    // httplib's stop() does nothing until the serving loop has started: a stop that comes between
    // bind() and that moment (a signal at start) waits for it, or it would be lost.
    while (m_serving && !m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (m_server)
        m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

int ServiceServer::slowConnectionsClosed() const
{
    return m_server->slowConnectionsClosed();
}

void ServiceServer::routes()
{
    auto &svr = *m_server;

    // One log line per request: method, path (never the query, which carries keys) and status.
    svr.set_logger([](const httplib::Request &req, const httplib::Response &res) {
        std::cerr << req.method << " " << req.path << " " << res.status << std::endl;
    });
    // Errors raised by the server itself (413, 404, 400) still answer JSON the client can read.
    svr.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &req, httplib::Response &res) {
        // (set_header adds: a chat handler's own error answer already carries it.)
        if (isChatPath(req.path) && !res.has_header(ChatStream::kAdvertHeader))
            res.set_header(ChatStream::kAdvertHeader, "1");
        if (!res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        const std::string message = res.status == 413   ? "The request is too large."
                                    : res.status == 404 ? "Not found."
                                                        : "The request could not be handled (HTTP " + std::to_string(res.status) + ").";
        sendJson(res, res.status, {{"error", {{"message", message}, {"type", "invalid_request_error"},
                                              {"code", res.status}}}});
        return httplib::Server::HandlerResponse::Handled;
    }));
    svr.set_exception_handler([](const httplib::Request &req, httplib::Response &res, std::exception_ptr ep) {
        if (isChatPath(req.path) && !res.has_header(ChatStream::kAdvertHeader))
            res.set_header(ChatStream::kAdvertHeader, "1");
        std::string what = "unknown error";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception &e) {
            what = e.what();
        } catch (...) {
        }
        std::cerr << "internal error: " << what << std::endl;
        sendJson(res, 500, {{"error", {{"message", "Internal server error."}, {"type", "server_error"}, {"code", 500}}}});
    });

    svr.Post("/openai/v1/chat/completions",
             [this](const httplib::Request &req, httplib::Response &res) { chatCompletion(req, res, false); });
    svr.Post("/openai/v1/chat/completionsarticle",
             [this](const httplib::Request &req, httplib::Response &res) { chatCompletion(req, res, true); });
    svr.Post("/openai/dall-e", [this](const httplib::Request &req, httplib::Response &res) { imageGeneration(req, res); });
    svr.Post("/api.php", [this](const httplib::Request &req, httplib::Response &res,
                                const httplib::ContentReader &read) {
        const auto form = formFields(req, read);
        if (!form) {
            res.status = std::max(res.status, 400); // the error handler words it
            return;
        }
        report(*form, res);
    });

    svr.Get("/betav2/prompts-ajax.json", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(PromptCatalogue::bundledJson(), "application/json; charset=utf-8");
    });
    svr.Get("/logout", [](const httplib::Request &, httplib::Response &res) {
        // Keys are not sessions: there is nothing to end on the server side.
        sendJson(res, 200, {{"status", "ok"}, {"message", "Signed out."}});
    });
    svr.Get("/", [](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("/registration?action=quillmate");
    });
    svr.Get("/registration", [](const httplib::Request &, httplib::Response &res) { sendHtml(res, Pages::registration()); });
    svr.Post("/registration/issue", [this](const httplib::Request &req, httplib::Response &res) {
        res.set_header("Cache-Control", "no-store");
        const auto origin = req.has_header("Origin") ? std::optional(req.get_header_value("Origin")) : std::nullopt;
        const auto verdict = RegistrationAccess::check(m_config, m_port, req.get_header_value("Host"), origin);
        if (verdict != RegistrationAccess::Verdict::Allowed) {
            sendJson(res, 403, {{"error", RegistrationAccess::refusal(verdict)}});
            return;
        }
        sendJson(res, 200, {{"api_key", m_keys->issueKey("registration")}});
    });
    svr.Get("/log-in", [this](const httplib::Request &req, httplib::Response &res) { githubLogin(req, res); });

    svr.Get("/v1/forecast.json", [this](const httplib::Request &req, httplib::Response &res) {
        const auto query = formQuery(req);
        const auto answer = DemoFeeds::forecast(m_config.weatherKey, valueOf(query, "key"), valueOf(query, "q"),
                                                valueOf(query, "days"), valueOf(query, "aqi"));
        sendJson(res, answer.status, answer.body);
    });
    svr.Get("/v2/everything", [this](const httplib::Request &req, httplib::Response &res) {
        const auto query = formQuery(req);
        const auto answer = DemoFeeds::everything(m_config.newsKey, valueOf(query, "apiKey"), valueOf(query, "q"),
                                                  valueOf(query, "language"), valueOf(query, "pageSize"), m_publicUrl);
        sendJson(res, answer.status, answer.body);
    });
    svr.Get("/demo/news-image.png", [](const httplib::Request &req, httplib::Response &res) {
        const auto query = formQuery(req);
        auto topic = valueOf(query, "topic").substr(0, 200);
        auto n = valueOf(query, "n").substr(0, 3);
        res.set_content(ImageDrawing::drawPng(topic, "realistic", 320, 180, std::atoi(n.c_str())), "image/png");
    });
}

void ServiceServer::chatCompletion(const httplib::Request &req, httplib::Response &res, bool article)
{
    res.set_header(ChatStream::kAdvertHeader, "1");
    if (!m_keys->isValid(req.get_param_value("vantorkey"))) {
        sendJson(res, 401, ChatReply::error(kInvalidKey, "invalid_request_error", "invalid_api_key"));
        return;
    }
    const json request = json::parse(req.body, nullptr, false);
    if (request.is_discarded() || !request.is_object()) {
        sendJson(res, 400, ChatReply::error("The request body is not a JSON object.", "invalid_request_error", "bad_request"));
        return;
    }
    if (!request.contains("messages") || !request["messages"].is_array() || request["messages"].empty()
        || !request.contains("model") || !request["model"].is_string()) {
        sendJson(res, 400, ChatReply::error("The request needs \"model\" and a non-empty \"messages\" array.",
                                            "invalid_request_error", "bad_request"));
        return;
    }
    const bool stream = ChatStream::wanted(request);
    // Runs on the worker once the stream is over, however it ended.
    auto ended = [this, path = req.path](bool whole) {
        --m_openStreams;
        if (!whole)
            std::cerr << "POST " << path << ": stream cut short (the client went away, or the service stopped)" << std::endl;
    };
    if (m_bridge && stream) {
        auto start = article ? m_bridge->articleStream(request) : m_bridge->chatStream(request);
        if (start.stream) {
            ++m_openStreams;
            streamBridgeAnswer(res, std::move(start.stream), std::move(ended));
        } else {
            sendJson(res, start.whole.status, start.whole.body);
        }
        return;
    }
    if (m_bridge) {
        const auto answer = article ? m_bridge->article(request) : m_bridge->chat(request);
        sendJson(res, answer.status, answer.body);
        return;
    }
    const auto answer = article ? m_demo.article(request) : m_demo.chat(request);
    if (stream) {
        ++m_openStreams;
        streamDemoAnswer(res, answer, std::move(ended));
    } else {
        sendJson(res, 200, answer);
    }
}

void ServiceServer::imageGeneration(const httplib::Request &req, httplib::Response &res)
{
    auto refuse = [&res](int status, const std::string &message) {
        sendJson(res, status, {{"status", "error"}, {"message", message}});
    };
    if (!m_keys->isValid(req.get_param_value("vantorkey")))
        return refuse(401, kInvalidKey);
    const auto prompt = field(req, "prompt");
    auto style = field(req, "style");
    auto resolution = field(req, "resolution");
    const auto countText = field(req, "imageCount");
    const auto mimeType = field(req, "mimeType");
    if (prompt.empty())
        return refuse(400, "The field \"prompt\" is required.");
    if (resolution.empty())
        resolution = "512x512";
    int width = 0, height = 0;
    if (!ImageDrawing::parseResolution(resolution, width, height))
        return refuse(400, "The field \"resolution\" must look like 512x512.");
    int count = 1;
    if (!countText.empty()) {
        if (countText.size() > 2 || countText.find_first_not_of("0123456789") != std::string::npos)
            return refuse(400, "The field \"imageCount\" must be a number from 1 to 4.");
        count = std::stoi(countText);
    }
    if (count < 1 || count > 4)
        return refuse(400, "The field \"imageCount\" must be a number from 1 to 4.");
    if (!mimeType.empty() && mimeType != "image/png")
        return refuse(400, "Only image/png is supported.");

    if (m_bridge) {
        const auto answer = m_bridge->images(prompt, style, resolution, count);
        sendJson(res, answer.status, answer.body);
        return;
    }
    json images = json::array();
    for (int i = 0; i < count; ++i)
        images.push_back(base64(ImageDrawing::drawPng(prompt, style, width, height, i)));
    sendJson(res, 200, {{"status", "success"}, {"images", images}});
}

void ServiceServer::report(const std::multimap<std::string, std::string> &form, httplib::Response &res)
{
    const auto key = valueOf(form, "vantorkey");
    if (!m_keys->isValid(key)) {
        sendJson(res, 401, {{"response_code", 401}, {"message", kInvalidKey}});
        return;
    }
    const auto action = valueOf(form, "action");
    if (action != "report") {
        sendJson(res, 400, {{"response_code", 400}, {"message", "Unknown action."}});
        return;
    }
    if (!form.count("message")) {
        sendJson(res, 400, {{"response_code", 400}, {"message", "The field \"message\" is required."}});
        return;
    }
    if (!m_keys->storeReport(key, action, valueOf(form, "message"), valueOf(form, "user_message"))) {
        sendJson(res, 500, {{"response_code", 500}, {"message", "The report could not be stored."}});
        return;
    }
    sendJson(res, 200, {{"response_code", 200}, {"message", "Thank you, your report was received."}});
}

void ServiceServer::githubLogin(const httplib::Request &req, httplib::Response &res)
{
    // The page hands a key back: the same rules as the registration page's.
    const auto origin = req.has_header("Origin") ? std::optional(req.get_header_value("Origin")) : std::nullopt;
    const auto verdict = RegistrationAccess::check(m_config, m_port, req.get_header_value("Host"), origin);
    if (verdict != RegistrationAccess::Verdict::Allowed) {
        sendHtml(res, Pages::loginRefused(RegistrationAccess::refusal(verdict), false), 403);
        return;
    }
    if (m_config.githubClientId.empty() || m_config.githubClientSecret.empty()) {
        sendHtml(res, Pages::loginUnavailable("This Quillmate service has no GitHub application configured "
                                              "(QUILLMATE_GITHUB_CLIENT_ID and QUILLMATE_GITHUB_CLIENT_SECRET)."));
        return;
    }
    switch (m_loginStates.redeem(req.get_param_value("state"), cookieValue(req, kLoginCookie))) {
    case LoginStates::Outcome::Unknown:
        // A sign-in that did not start here (Quillmate sends GitHub a state of its own), or none
        // at all: its code is not used. This browser goes through GitHub once more with a state
        // of ours; a user who has already allowed the application comes straight back.
        startGithubLogin(res);
        return;
    case LoginStates::Outcome::Used:
        return refuseLogin(res, "This sign-in link was already used.");
    case LoginStates::Outcome::Expired:
        return refuseLogin(res, "This sign-in took too long.");
    case LoginStates::Outcome::Mismatch:
        return refuseLogin(res, "This sign-in was not started in this browser.");
    case LoginStates::Outcome::Valid:
        break;
    }
    res.set_header("Set-Cookie", kLoginCookie + "=; Path=/log-in; Max-Age=0; HttpOnly; SameSite=Lax");
    const auto code = req.get_param_value("code");
    if (code.empty()) {
        sendHtml(res, Pages::loginUnavailable("GitHub did not send a sign-in code."));
        return;
    }
    // Trade the code for a token: a token proves GitHub signed the user in.
    httplib::Client github(m_config.githubUrl);
    github.set_connection_timeout(10);
    github.set_read_timeout(30);
    httplib::Params form {{"client_id", m_config.githubClientId},
                          {"client_secret", m_config.githubClientSecret},
                          {"code", code}};
    auto result = github.Post("/login/oauth/access_token", httplib::Headers {{"Accept", "application/json"}}, form);
    if (!result || result->status != 200) {
        sendHtml(res, Pages::loginUnavailable("GitHub could not be reached to finish the sign-in."));
        return;
    }
    const auto answer = json::parse(result->body, nullptr, false);
    if (!answer.is_object() || !answer.contains("access_token") || !answer["access_token"].is_string()
        || answer["access_token"].get<std::string>().empty()) {
        sendHtml(res, Pages::loginUnavailable("GitHub did not accept the sign-in."));
        return;
    }
    sendHtml(res, Pages::handBack(m_keys->issueKey("github")));
}

void ServiceServer::startGithubLogin(httplib::Response &res)
{
    const auto state = m_loginStates.issue();
    // Lax: the cookie comes along when GitHub sends the browser back here, and with no request
    // another site makes in the background.
    std::string cookie = kLoginCookie + "=" + state + "; Path=/log-in; Max-Age="
        + std::to_string(m_loginStates.lifetime().count()) + "; HttpOnly; SameSite=Lax";
    if (m_publicUrl.rfind("https://", 0) == 0)
        cookie += "; Secure";
    res.set_header("Set-Cookie", cookie);
    res.set_header("Cache-Control", "no-store");
    res.set_redirect(withoutTrailingSlash(m_config.githubUrl) + "/login/oauth/authorize?client_id="
                     + encodeComponent(m_config.githubClientId) + "&redirect_uri="
                     + encodeComponent(m_publicUrl + "/log-in") + "&state=" + state + "&scope=user:email");
}

void ServiceServer::refuseLogin(httplib::Response &res, const std::string &reason)
{
    res.set_header("Set-Cookie", kLoginCookie + "=; Path=/log-in; Max-Age=0; HttpOnly; SameSite=Lax");
    sendHtml(res, Pages::loginRefused(reason, true), 403);
}
