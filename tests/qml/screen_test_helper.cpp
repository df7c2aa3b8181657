/*
 * Sets up and observes the surroundings of the chat screen for its QML tests. One test server and
 * one set of doubles live as long as the helper, while reset() swaps in a new environment and file
 * folder, clears the records and shows the chat screen. A test then scripts the chat reply, acts
 * on the screen, and reads back what the server, the doubles or the store hold. Request counts and
 * bodies start from the latest reset().
 */
#include "screen_test_helper.h"

#include "app/navigator.h"
#include "base/async.h"
#include "platform/dialog_file_picker.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/chat/streaming_answer.h"
#include "run_task.h"
#include "storage/chat_storage.h"
#include "engine/chat_request.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

ScreenTestHelper::ScreenTestHelper()
{
    m_server.on("GET", "/logout", TestServer::text("ok", "text/plain"));
    reset();
}

ScreenTestHelper::~ScreenTestHelper()
{
    // The doubles are members registered by address, so they are taken out here, before their
    // destruction would leave the global instances pointing at dead objects.
    TextToSpeech::setInstance(nullptr);
    Clipboard::setInstance(nullptr);
    ShareService::setInstance(nullptr);
}

void ScreenTestHelper::reset()
{
    // Destroys the old environment before building the next; the assignment alone would construct
    // the new one while the old still exists.
    m_env.reset();
    m_env = std::make_unique<TestEnv>();
    m_env->useServer(m_server);
    m_env->signIn(QStringLiteral("test-key"));
    // The review dialog is modal and would cover the screen from the second start on; these
    // tests are about the chat screen, not the review prompt.
    m_env->prefs->setBool(QStringLiteral("has_reviewed"), true);
    // Cleared after the sign-in above, so a request made during setup is not counted as the
    // test's.
    m_server.clearRequests();
    m_tts.calls.clear();
    m_tts.spoken.clear();
    m_tts.speaking = false;
    m_clipboard.text.clear();
    m_clipboard.history.clear();
    m_clipboard.heldImage = QImage();
    m_clipboard.textToPaste.clear();
    // Replacing the folder deletes the old one with its files, so URLs from an earlier writeFile()
    // stop working.
    m_files = std::make_unique<QTemporaryDir>();
    m_share.shared.clear();
    TextToSpeech::setInstance(&m_tts);
    Clipboard::setInstance(&m_clipboard);
    ShareService::setInstance(&m_share);
    Navigator::instance()->showChat();
}

void ScreenTestHelper::saveSession(const QString &id, const QString &title, const QString &messagesJson)
{
    // The text must be valid JSON, since parse() throws on malformed input.
    ChatMessages messages;
    for (const auto &m : nlohmann::ordered_json::parse(messagesJson.toStdString()))
        messages.append(ChatMessage::fromJson(m));
    runTask(ChatStorage::saveSession(id, messages, title));
}

QString ScreenTestHelper::storedSession(const QString &id)
{
    // For id "a1" this reads the key "session_a1"; a missing session and an empty stored value
    // both give an empty string.
    return m_env->prefs->getString(QStringLiteral("session_") + id).value_or(QString());
}

QStringList ScreenTestHelper::storedSessionIds()
{
    return runTask(ChatStorage::getAllSessions());
}

void ScreenTestHelper::setLoading(ChatScreenState *state, bool loading)
{
    // The guard must outlive this call, hence the member. A repeated true builds the second guard
    // before releasing the first, and false without a guard does nothing.
    if (loading)
        m_busy = std::make_unique<ChatScreenState::BusyGuard>(state);
    else
        m_busy.reset();
}

void ScreenTestHelper::streamAnswer(ChatScreenState *state, const QString &action, const QString &sessionId,
                                    const QString &piece, int replacesRow)
{
    // piece matters only for "append" and replacesRow only for "begin"; an unknown action aborts
    // the run instead of passing silently.
    StreamingAnswer *answer = state->streamingAnswer();
    if (action == QLatin1String("begin"))
        answer->begin(sessionId, replacesRow);
    else if (action == QLatin1String("append"))
        answer->append(sessionId, piece);
    else if (action == QLatin1String("end"))
        answer->end(sessionId);
    else
        qFatal("unknown stream action %s", qPrintable(action));
}

QString ScreenTestHelper::pngBase64(int width, int height)
{
    // A zero side gives a null image, for which save() writes nothing and the result is empty.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(QStringLiteral("#2e7d32")));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

QVariantList ScreenTestHelper::shares() const
{
    QVariantList out;
    for (const auto &s : m_share.shared) {
        out.append(QVariantMap { { QStringLiteral("text"), s.text },
                                 { QStringLiteral("isFile"), s.isFile },
                                 { QStringLiteral("mimeType"), s.mimeType },
                                 { QStringLiteral("size"), s.bytes.size() } });
    }
    return out;
}

int ScreenTestHelper::logoutRequests() const
{
    return int(m_server.requestsTo("/logout").size());
}

void ScreenTestHelper::scriptChat(const QString &content, int delayMs, int status)
{
    nlohmann::ordered_json answer;
    // Only 401 selects the error body; a status of 500, for example, still goes out with a normal
    // choices body.
    if (status == 401) {
        answer["error"] = { { "message", "Invalid API key. Sign in to Quillmate again." },
                            { "type", "invalid_request_error" },
                            { "code", "invalid_api_key" } };
    } else {
        answer["choices"] = nlohmann::ordered_json::array(
            { { { "message", { { "role", "assistant" }, { "content", content.toStdString() } } } } });
    }
    TestServer::Response response = TestServer::json(QByteArray::fromStdString(answer.dump()), status);
    response.delayMs = delayMs;
    m_server.on("POST", "/openai/v1/chat/completions", response);
}

void ScreenTestHelper::scriptStreamedChat(const QStringList &pieces, int delayMs)
{
    // Edits the environment's own settings and publishes them, so a timeout set earlier by
    // setRequestTimeout() is kept.
    m_env->settings.streamAnswers = QStringLiteral("on");
    Settings::setCurrent(m_env->settings);
    QByteArray events;
    // Appends one server-sent event: a data line closed by a blank line. For the piece "Hi" the
    // delta is {"content":"Hi"} and finish_reason is null.
    const auto event = [&events](const nlohmann::ordered_json &delta, const char *finish) {
        nlohmann::ordered_json chunk;
        chunk["id"] = "chatcmpl-7";
        chunk["object"] = "chat.completion.chunk";
        chunk["choices"] = nlohmann::ordered_json::array(
            { { { "index", 0 }, { "delta", delta }, { "finish_reason", finish ? nlohmann::ordered_json(finish) : nullptr } } });
        events += "data: " + QByteArray::fromStdString(chunk.dump()) + "\n\n";
    };
    for (const QString &piece : pieces)
        event({ { "content", piece.toStdString() } }, nullptr);
    // An explicit empty object, because bare braces would become JSON null. Two pieces thus give
    // four events: two with text, this one, and the end marker, which is not JSON and so bypasses
    // the lambda.
    event(nlohmann::ordered_json::object(), "stop");
    events += "data: [DONE]\n\n";
    TestServer::Response response = TestServer::text(events, "text/event-stream");
    response.headers = { { "X-Quillmate-Stream", "1" } };
    response.delayMs = delayMs;
    m_server.on("POST", "/openai/v1/chat/completions", response);
}

QString ScreenTestHelper::expectedChatBody(const QString &text, const QString &model, const QString &sessionId,
                                           bool streamed) const
{
    // Built with the app's own ChatRequest, so a comparison checks the window against that
    // builder, not against a fixed text. ordered_json keeps insertion order, so key order counts
    // too.
    nlohmann::ordered_json body = ChatRequest::body(text, model, std::nullopt, sessionId);
    if (streamed)
        body = ChatRequest::streamingBody(body);
    return QString::fromStdString(body.dump());
}

void ScreenTestHelper::typeInWindow(QWindow *window, const QString &text)
{
    // toLatin1() turns characters outside Latin-1 into 0, so text has to stay within that range.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

void ScreenTestHelper::keyClickInWindow(QWindow *window, int key, int modifiers)
{
    QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
}

int ScreenTestHelper::chatRequests() const
{
    return int(m_server.requestsTo("/openai/v1/chat/completions").size());
}

int ScreenTestHelper::formRequests() const
{
    return int(m_server.requestsTo("/api.php").size());
}

void ScreenTestHelper::setRequestTimeout(int seconds)
{
    m_env->settings.requestTimeoutSeconds = seconds;
    Settings::setCurrent(m_env->settings);
}

QStringList ScreenTestHelper::chatRequestBodies() const
{
    QStringList bodies;
    // Decoded as UTF-8, the encoding dump() writes, so an entry can be compared directly with
    // expectedChatBody().
    for (const TestServer::Request &request : m_server.requestsTo("/openai/v1/chat/completions"))
        bodies.append(QString::fromUtf8(request.body));
    return bodies;
}

void ScreenTestHelper::putImageOnClipboard(int width, int height)
{
    if (width <= 0 || height <= 0) {
        m_clipboard.heldImage = QImage();
        return;
    }
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(QStringLiteral("#1565c0")));
    m_clipboard.heldImage = image;
}

void ScreenTestHelper::putTextOnSystemClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    m_clipboard.textToPaste = text;
}

QUrl ScreenTestHelper::writeFile(const QString &name, int size)
{
    QByteArray bytes;
    if (name.endsWith(QLatin1String(".png")))
        bytes = QByteArray::fromBase64(pngBase64(8, 6).toLatin1());
    // Pads up to size but does not cut: "a.txt" with 3 holds xxx, while a .png keeps its whole
    // picture even when size is smaller.
    if (bytes.size() < size)
        bytes.append(QByteArray(size - bytes.size(), 'x'));
    const QString path = m_files->filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return QUrl::fromLocalFile(path);
}

bool ScreenTestHelper::dropUrls(QQuickItem *target, const QList<QUrl> &urls)
{
    QQuickWindow *window = target ? target->window() : nullptr;
    if (!window)
        return false;
    // The middle in scene coordinates: an unscaled 200×100 item at (10, 20) gives (110, 70).
    const QPoint pos = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    // The events keep only a pointer to data; sendEvent() delivers synchronously, so a local
    // object lives long enough.
    QMimeData data;
    data.setUrls(urls);
    // Qt Quick finds the receiving items during enter and move, so a drop sent alone would reach
    // none.
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

namespace {
// Parameters are taken by value because the coroutine can outlive the call that started it, and
// references would then dangle.
QCoro::Task<> askForSaveLocation(QString suggestedName, QStringList extensions)
{
    co_await DialogFilePicker::current()->pickSaveLocation(suggestedName, extensions);
}
} // namespace

QString ScreenTestHelper::workingFolder() const
{
    return QDir::currentPath();
}

void ScreenTestHelper::requestSaveLocation(const QString &suggestedName, const QStringList &extensions)
{
    // Started without waiting, so the test gets control back and can answer the dialog.
    Async::start(askForSaveLocation(suggestedName, extensions));
}
