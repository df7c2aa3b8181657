/*
 * Carries a command-line question to the running window and its answer back, with both ends of the
 * socket here. In the window, listen opens the server, accept takes connections, read gathers one
 * request line and starts answerInWindow, which opens the right conversation, relays the chat
 * screen's signals as JSON lines and closes with an end or error event. In the command, askWindow
 * writes the request and feeds those lines to an AskPrinter until one of the closing events
 * arrives. The window side runs on the event loop and must expect socket and screen to vanish at
 * each wait; the command side blocks on its socket.
 */
#include "ask_server.h"

#include "app/ask_printer.h"
#include "auth/auth_service.h"
#include "base/async.h"
#include "base/logging.h"
#include "settings/known_secrets.h"
#include "conversation/conversation.h"
#include "platform/local_deep_link_source.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/chat/model_selection.h"
#include "screens/chat/streaming_answer.h"
#include "app/ask_command.h"
#include "app/start_lock.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <nlohmann/json.hpp>
#include <qcorotimer.h>

using nlohmann::ordered_json;

namespace {
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(AskServer)
};

// A question with 7 MB of standard input, escaped: far below this.
constexpr qsizetype kMaxQuestionLine = 64 * 1024 * 1024;

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Writes one event as one line. The compact dump escapes line breaks inside strings, so the
// newline added here is the only one and marks the event's end. Invalid UTF-8 is replaced, where
// the default handler would throw. A socket that is gone or closing is skipped silently, so
// callers need not check it.
void sendEvent(const QPointer<QLocalSocket> &socket, const ordered_json &event)
{
    if (!socket || socket->state() != QLocalSocket::ConnectedState)
        return;
    socket->write(QByteArray::fromStdString(event.dump(-1, ' ', false, ordered_json::error_handler_t::replace)) + '\n');
    socket->flush();
}

// An error is the last event of a connection. disconnectFromServer still sends what is waiting to
// be written before it closes.
void sendError(const QPointer<QLocalSocket> &socket, const QString &text, int code)
{
    ordered_json event = ordered_json::object();
    // The command does not know the key to leave it out: the window does it.
    event["error"] = utf8(KeyMask::maskKnown(text));
    event["code"] = code;
    sendEvent(socket, event);
    if (socket)
        socket->disconnectFromServer();
}

// The parameters are taken by value because the coroutine outlives the call that started it. The
// window may close or sign out during any co_await, so screen is tested again after a wait before
// it or its conversation is used.
QCoro::Task<> answerInWindow(QPointer<QLocalSocket> socket, AskOptions options, QString text)
{
    // A window that has just started may still be reading the key: its chat screen comes soon.
    for (int waited = 0; !ChatScreenState::shown() && waited < 100 && socket; ++waited) {
        // Up to 100 ticks of 100 ms, so about ten seconds at most; the loop ends sooner when the
        // screen appears or the command hangs up.
        QTimer tick;
        tick.setSingleShot(true);
        tick.start(100);
        co_await tick;
    }
    QPointer<ChatScreenState> screen(ChatScreenState::shown());
    if (!screen) {
        sendError(socket, Texts::tr("the Quillmate window is not signed in: sign in there first"), AskPrinter::NoKey);
        co_return;
    }
    // Only the presence of a key is tested here; its value is not kept.
    if (!(co_await AuthService::getApiKey())) {
        sendError(socket, Texts::tr("No API key found. Please log in again."), AskPrinter::NoKey);
        co_return;
    }
    if (!screen)
        co_return;
    Conversation *conversation = screen->conversation();
    co_await conversation->loadAllSessions();
    if (!screen)
        co_return;
    const QStringList stored = conversation->sessions()->ids();
    // continueLast wins over a given session id. An empty target, also when nothing is stored yet,
    // leads to a new conversation below.
    QString target = options.continueLast ? AskCommand::mostRecentSession(stored) : options.sessionId;
    if (!target.isEmpty() && !stored.contains(target)) {
        sendError(socket, Texts::tr("no stored conversation has the id %1 (see --list-sessions)").arg(target),
                  AskPrinter::BadInput);
        co_return;
    }
    // The answer appears where the user will look for it: that conversation, on screen.
    if (target.isEmpty())
        co_await screen->startNewSession();
    else if (target != conversation->sessionId())
        co_await screen->loadSession(target);
    if (!screen)
        co_return;
    // Read only after the switch, so that a new conversation's own id is used. For a chosen one, a
    // different id here means that loading did not bring it on screen.
    const QString sessionId = conversation->sessionId();
    if (!target.isEmpty() && sessionId != target) {
        sendError(socket, Texts::tr("the conversation %1 cannot be opened").arg(target), AskPrinter::Failed);
        co_return;
    }
    if (!options.model.isEmpty())
        screen->selection()->selectForThisRun(options.model);

    // What the window shows of this conversation goes to the command too.
    QObject relay;
    // The connections have relay as their receiver, so they end with this coroutine, on an early
    // co_return too. They are made before sendText so that nothing it signals is missed, and the
    // session test keeps out other conversations' pieces.
    QObject::connect(screen->streamingAnswer(), &StreamingAnswer::pieceArrived, &relay,
                     [socket, sessionId](const QString &session, const QString &piece) {
                         if (session == sessionId)
                             sendEvent(socket, { { "piece", utf8(piece) } });
                     });
    QObject::connect(conversation, &Conversation::messageAdded, &relay,
                     [socket, sessionId](const QString &session, const ChatMessage &message, bool isStored) {
                         if (session == sessionId)
                             sendEvent(socket, { { "message", message.toJson() }, { "stored", isStored } });
                     });
    QObject::connect(screen, &ChatScreenState::answerFailed, &relay,
                     [socket, sessionId](const QString &session, FailureCause::Kind kind) {
                         if (session == sessionId)
                             sendEvent(socket, { { "failed", int(kind) } });
                     });
    // These four signals share one signature and name no conversation, so their texts are passed
    // on without a session test.
    for (auto notice : { &ChatScreenState::noticeRequested, &ChatScreenState::retryNoticeRequested,
                         &ChatScreenState::signInAgainRequested, &ChatScreenState::keySettingCheckRequested })
        QObject::connect(screen, notice, &relay,
                         [socket](const QString &text) { sendEvent(socket, { { "notice", utf8(text) } }); });

    // Its turn comes after what the conversation is still waiting for.
    co_await AskCommand::whileWorking(screen, sessionId);
    if (!screen)
        co_return;
    // The wait after sending lets the tools that the answer started finish first: the command
    // stops reading at the end event, so nothing may follow it.
    co_await screen->sendText(text);
    co_await AskCommand::whileWorking(screen, sessionId);
    sendEvent(socket, { { "end", true } });
    if (socket)
        socket->disconnectFromServer();
}
} // namespace

AskServer::AskServer(QString serverName, QObject *parent) : QObject(parent), m_serverName(std::move(serverName)) { }

AskServer::~AskServer()
{
    if (m_server)
        m_server->close();
}

QString AskServer::defaultServerName()
{
    return LocalDeepLinkSource::defaultServerName() + QStringLiteral("-ask");
}

bool AskServer::listen(QString *error)
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        // Socket options take effect only when set before listen; this one limits access to the
        // user who runs the window.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &AskServer::accept);
    }
    // Only the single instance listens: a socket file left here is stale.
    QLocalServer::removeServer(m_serverName);
    if (m_server->listen(m_serverName))
        return true;
    if (error)
        *error = m_server->errorString();
    return false;
}

void AskServer::accept()
{
    // One newConnection signal may stand for several waiting connections, so all are taken. The
    // direct read picks up a request that arrived before readyRead was connected, for which no
    // further signal might come.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        read(socket);
    }
}

// A request may arrive in parts, so the unfinished line is kept in a property of the socket:
// {"ask":"Hi first, then "} and a newline, are joined before parsing. Each connection carries one
// request, and whatever follows its first newline is ignored.
void AskServer::read(QLocalSocket *socket)
{
    if (socket->property("quillmateAsked").toBool())
        return;
    QByteArray buffer = socket->property("quillmateBuffer").toByteArray() + socket->readAll();
    const qsizetype newline = buffer.indexOf('\n');
    if (newline < 0) {
        // The limit applies while no newline has come, so a sender that never ends its line cannot
        // fill the memory. It is cut off without an answer.
        if (buffer.size() > kMaxQuestionLine)
            socket->abort();
        else
            socket->setProperty("quillmateBuffer", buffer);
        return;
    }
    socket->setProperty("quillmateAsked", true);
    socket->setProperty("quillmateBuffer", QByteArray());
    // With exceptions turned off, broken JSON gives a discarded value that is no object. The
    // helper below then returns empty strings, and the request ends at the empty-question error.
    const ordered_json request = ordered_json::parse(buffer.left(newline).toStdString(), nullptr, false);
    const auto text = [&request](const char *key) {
        const auto it = request.is_object() ? request.find(key) : request.end();
        return it != request.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    if (request.is_object() && request.value("quickAsk", false) == true) {
        qCDebug(lcApp) << "A start asked for the quick-ask window";
        Q_EMIT quickAskRequested();
        sendEvent(socket, { { "end", true } });
        socket->disconnectFromServer();
        return;
    }
    AskOptions options;
    options.sessionId = text("session");
    options.model = text("model");
    options.continueLast = request.is_object() && request.value("continue", false) == true;
    const QString question = text("ask");
    // Trimming serves the test only; the question is sent on with its spaces and line breaks.
    if (question.trimmed().isEmpty()) {
        sendError(socket, Texts::tr("--ask needs a question"), AskPrinter::BadInput);
        return;
    }
    qCDebug(lcApp) << "A question was handed over from the command line";
    // A failure reported for the coroutine becomes an error event, so the command ends with a
    // message instead of waiting on.
    Async::start(answerInWindow(socket, options, question), socket, [socket](const QString &failure) {
        sendError(socket, failure, AskPrinter::Failed);
    });
}

bool AskServer::showQuickAsk(const QString &serverName, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(QByteArrayLiteral("{\"quickAsk\":true}\n"));
    socket.flush();
    QByteArray line;
    // Stops at the first newline, beyond 4096 bytes, or when a wait fails. timeoutMs holds for
    // each wait separately, not for the whole exchange.
    while (!line.contains('\n') && line.size() <= 4096) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs))
            break;
        line += socket.readAll();
    }
    // An error reply has no end member, and text that cannot be parsed is no object; both give
    // false.
    const ordered_json answer = ordered_json::parse(line.left(line.indexOf('\n')).toStdString(), nullptr, false);
    return answer.is_object() && answer.value("end", false) == true;
}

std::optional<int> AskServer::askWindow(const QString &serverName, const AskOptions &options, const QString &text,
                                        AskPrinter *printer, StartLock *startLock)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    // The only return of nullopt, made before anything is written: once the question is sent, the
    // result is an exit code.
    if (!socket.waitForConnected(1000))
        return std::nullopt;
    ordered_json request = ordered_json::object();
    request["ask"] = utf8(text);
    request["session"] = utf8(options.sessionId);
    request["continue"] = options.continueLast;
    request["model"] = utf8(options.model);
    // Line breaks in the question are escaped by dump, so it stays one line on the wire.
    socket.write(QByteArray::fromStdString(request.dump()) + '\n');
    socket.flush();
    // An answer can take long, and a starting window or an import needs this lock meanwhile.
    if (startLock)
        startLock->unlock();
    QByteArray buffer;
    for (;;) {
        qsizetype newline;
        // Handles the complete lines and leaves a partial one for the next read: {"end":true} and
        // a newline, followed by {"pi, gives one event and keeps {"pi. The line is removed before
        // it is looked at, so skipping it cannot repeat it.
        while ((newline = buffer.indexOf('\n')) >= 0) {
            const ordered_json event = ordered_json::parse(buffer.left(newline).toStdString(), nullptr, false);
            buffer.remove(0, newline + 1);
            if (!event.is_object())
                continue;
            if (event.contains("piece") && event["piece"].is_string()) {
                printer->piece(QString::fromStdString(event["piece"].get<std::string>()));
            } else if (event.contains("message")) {
                try {
                    printer->message(ChatMessage::fromJson(event["message"]), event.value("stored", true));
                } catch (const std::exception &) {
                    // A record the command cannot read: the window shows it.
                }
            } else if (event.contains("notice") && event["notice"].is_string()) {
                printer->notice(QString::fromStdString(event["notice"].get<std::string>()));
            } else if (event.contains("failed") && event["failed"].is_number_integer()) {
                const int kind = event["failed"].get<int>();
                // The number comes from another process, so it is cast only when it lies between
                // NoKey and Timeout. Kind's numeric values are thus part of the wire format.
                if (kind >= int(FailureCause::Kind::NoKey) && kind <= int(FailureCause::Kind::Timeout))
                    printer->failed(FailureCause::Kind(kind));
            } else if (event.contains("error")) {
                printer->error(QString::fromStdString(event.value("error", std::string())));
                // The window's own code is returned here, while after an end event the printer
                // works it out from what it was given.
                return event.value("code", int(AskPrinter::Failed));
            } else if (event.contains("end")) {
                return printer->exitCode();
            }
        }
        // The window disconnects right after its last event, so a closed socket may still hold
        // unread lines; only a closed and empty one means the answer broke off.
        if (socket.state() != QLocalSocket::ConnectedState && socket.bytesAvailable() == 0) {
            printer->error(Texts::tr("the Quillmate window ended before the answer did"));
            return AskPrinter::Failed;
        }
        // The second is no limit on the answer: when it passes without data, the loop checks the
        // connection and waits again.
        if (socket.bytesAvailable() == 0)
            socket.waitForReadyRead(1000);
        buffer += socket.readAll();
    }
}
