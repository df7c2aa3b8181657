/*
 * Answers one question from the command line, either through an open window or with a chat screen
 * of its own that is never displayed. run() refuses bad settings, models and input first, then
 * takes the start lock, and only then looks for a window or reads the store. When no window takes
 * the question, askHere() sends it and whileWorking() keeps the event loop turning until the
 * answer and its tools are done. The one AskPrinter receives output and errors along the whole
 * path, and askHere() takes its exit code from it.
 */
#include "ask_command.h"

#include "app/ask_printer.h"
#include "app/ask_server.h"
#include "app/command_line_runner.h"
#include "app/proxy_startup.h"
#include "app/start_lock.h"
#include "app/ui_language.h"
#include "auth/auth_service.h"
#include "auth/service_keys.h"
#include "conversation/conversation.h"
#include "model/chat_catalogues.h"
#include "model/stored_texts.h"
#include "net/proxy_factory.h"
#include "platform/keychain_credential_store.h"
#include "platform/local_deep_link_source.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/chat/composer_state.h"
#include "screens/chat/model_selection.h"
#include "screens/chat/streaming_answer.h"
#include "screens/chat/tool_runner.h"
#include "settings/settings.h"
#include "storage/preference_store.h"
#include "storage/session_index.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QTimer>

#include <qcorotimer.h>
#include <qcorotask.h>

#include <cstdio>
#include <unistd.h>

namespace {
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(AskCommand)
};

// Standard input, when it is not a terminal: one byte over the limit is enough to refuse it.
QByteArray readStandardInput()
{
    QByteArray input;
    // A terminal gives empty input at once; reading it would leave the command waiting for someone
    // to type.
    if (isatty(STDIN_FILENO))
        return input;
    char buffer[65536];
    // The last read can overshoot the limit by up to one buffer, 65536 bytes; question() then
    // refuses the input by its size.
    while (input.size() <= ComposerState::kMaxAttachmentBytes) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
        if (n == 0)
            break;
        input.append(buffer, qsizetype(n));
    }
    return input;
}

// A window that runs owns the store.
bool windowIsOpen(const QString &serverName)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(1000))
        return false;
    // Nothing written: the window takes a bare connection for nothing at all.
    socket.disconnectFromServer();
    return true;
}

// Options and text are taken by value because the coroutine outlives its first suspension; the
// printer is only pointed to and must live until the coroutine ends, which run() ensures by
// waiting for it.
QCoro::Task<int> askHere(AskOptions options, QString text, AskPrinter *printer)
{
    std::optional<QString> apiKey;
    try {
        apiKey = co_await AuthService::getApiKey();
    } catch (const std::exception &e) {
        printer->error(Texts::tr("the API key cannot be read from the keyring: %1").arg(QString::fromUtf8(e.what())));
        co_return AskPrinter::NoKey;
    }
    // Nothing is stored for a question that cannot go out.
    if (!apiKey) {
        printer->error(QCoreApplication::translate("StoredText", StoredTexts::noApiKey().toUtf8().constData())
                       + QLatin1Char(' ') + Texts::tr("(Sign in once in the Quillmate window.)"));
        co_return AskPrinter::NoKey;
    }
    co_await ProxyStartup::install();
    co_await ServiceKeys::loadStored();

    ChatScreenState screen;
    Conversation *conversation = screen.conversation();
    // The stored ids are read from the session list below, so the list has to be loaded first.
    co_await conversation->loadAllSessions();
    const QStringList stored = conversation->sessions()->ids();
    // --continue's choice replaces a given id. An empty target, as when nothing is stored yet,
    // skips the loading and asks in the screen's new conversation.
    QString target = options.sessionId;
    if (options.continueLast)
        target = AskCommand::mostRecentSession(stored);
    if (!target.isEmpty()) {
        if (!stored.contains(target)) {
            printer->error(Texts::tr("no stored conversation has the id %1 (see --list-sessions)").arg(target));
            co_return AskPrinter::BadInput;
        }
        try {
            co_await conversation->loadSession(target);
        } catch (const std::exception &e) {
            printer->error(Texts::tr("the conversation %1 cannot be read: %2").arg(target, QString::fromUtf8(e.what())));
            co_return AskPrinter::Failed;
        }
    }
    // Applied after a stored conversation has been loaded, so that the model named on the command
    // line has the last word.
    if (!options.model.isEmpty())
        screen.selection()->selectForThisRun(options.model);

    // Taken after loading, when the id is that of the conversation being asked in. The handlers
    // below compare against this copy and drop whatever belongs to another session; they are
    // connected before the send so that no early piece is missed.
    const QString sessionId = conversation->sessionId();
    QObject::connect(screen.streamingAnswer(), &StreamingAnswer::pieceArrived, &screen,
                     [printer, sessionId](const QString &session, const QString &piece) {
                         if (session == sessionId)
                             printer->piece(piece);
                     });
    QObject::connect(conversation, &Conversation::messageAdded, &screen,
                     [printer, sessionId](const QString &session, const ChatMessage &message, bool stored) {
                         if (session == sessionId)
                             printer->message(message, stored);
                     });
    QObject::connect(&screen, &ChatScreenState::answerFailed, &screen,
                     [printer, sessionId](const QString &session, FailureCause::Kind kind) {
                         if (session == sessionId)
                             printer->failed(kind);
                     });
    // These signals share one signature, so a single loop can connect them all to the same
    // handler.
    for (auto notice : { &ChatScreenState::noticeRequested, &ChatScreenState::retryNoticeRequested,
                         &ChatScreenState::signInAgainRequested, &ChatScreenState::keySettingCheckRequested })
        QObject::connect(&screen, notice, &screen, [printer](const QString &text) { printer->notice(text); });
    const auto formOnly = [printer] {
        printer->notice(Texts::tr("This tool needs a form: open the conversation in the Quillmate window."));
    };
    for (auto form : { &ChatScreenState::articleModalRequested, &ChatScreenState::quizModalRequested,
                       &ChatScreenState::imageModalRequested, &ChatScreenState::configurePromptModalRequested,
                       &ChatScreenState::predefinedPromptsModalRequested })
        QObject::connect(&screen, form, &screen, formOnly);

    // The window's own send: the composer's text, the chosen model, the answer applied to the
    // conversation and stored as it comes; tools the answer starts run on after it.
    screen.composer()->setText(text);
    co_await screen.sendMessage();
    // Tools can still be running once the send has finished, and leaving now would destroy the
    // screen they report to.
    co_await AskCommand::whileWorking(&screen, sessionId);

    // A model switch leaves its prompt in the composer while the answer still runs.
    if (const QString left = screen.composer()->text(); !left.isEmpty())
        printer->notice(Texts::tr("The model suggests asking this with --model %1: %2")
                            .arg(screen.selection()->selectedModel(), left));
    co_return printer->exitCode();
}
} // namespace

namespace AskCommand {

bool isRequested(int argc, char **argv)
{
    return AskOptions::requested(argc, argv);
}

// Joins the question and the piped input, or returns no value and fills in error, which must not
// be null. Input of exactly the limit passes; one byte more is refused.
std::optional<QString> question(const QString &text, const QByteArray &input, QString *error)
{
    if (input.size() > ComposerState::kMaxAttachmentBytes) {
        *error = QCoreApplication::translate("ComposerState", "File size exceeds the 7MB limit.");
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(input);
    // A zero byte is valid UTF-8, so the decoder alone would let some binary files through as
    // text.
    if (decoder.hasError() || input.contains('\0')) {
        *error = QCoreApplication::translate("ComposerState", "Unsupported file type: ")
            + QStringLiteral("application/octet-stream");
        return std::nullopt;
    }
    // Blank input leaves the question as it is, and a blank question gives way to the input.
    // "Explain this" with "int x;" becomes the two with an empty line between them. If both are
    // blank the result is blank too, which run() refuses.
    if (decoded.trimmed().isEmpty())
        return text;
    if (text.trimmed().isEmpty())
        return decoded;
    return text + QStringLiteral("\n\n") + decoded;
}

// Checks every 100 ms and yields to the event loop in between, so replies can arrive. The QPointer
// is tested again after each wait because the screen may have been destroyed meanwhile, which also
// ends the loop.
QCoro::Task<> whileWorking(QPointer<ChatScreenState> screen, QString sessionId)
{
    while (screen && (screen->isBusy(sessionId) || screen->tools()->running() > 0)) {
        QTimer tick;
        tick.setSingleShot(true);
        tick.start(100);
        co_await tick;
    }
}

QString mostRecentSession(const QStringList &ids)
{
    const SessionIndex *index = SessionIndex::of(PreferenceStore::instance());
    QString newest;
    // Starts below zero so that an id without a time, counted as 0, can still be chosen. Times
    // 500, 900 and none pick the second id; three without a time pick the third; an empty list
    // gives an empty id.
    qint64 newestMs = -1;
    for (const QString &id : ids) {
        const std::optional<SessionIndexEntry> entry = index->entry(id);
        // Without a time (a store of an older build) the order of first saves decides: later wins.
        const qint64 ms = entry ? entry->lastActivityMs : 0;
        if (ms >= newestMs) {
            newestMs = ms;
            newest = id;
        }
    }
    return newest;
}

int run(QCoreApplication &app)
{
    CommandLineRunner::nameApplication();
    AskPrinter printer(stdout, stderr);
    const SettingsLoadResult loaded = loadSettings(app.arguments());
    if (!loaded.settings) {
        printer.error(loaded.error);
        return AskPrinter::BadInput;
    }
    // Installed before the messages below are translated, so that they come out in the chosen
    // language.
    UiLanguage::install(app, UiLanguage::localeFor(loaded.settings->language));
    Settings::setCurrent(*loaded.settings);
    SettingOrigins::setCurrent(loaded.origins);
    const AskOptions options = *loaded.ask;
    QStringList known;
    for (const auto &model : ChatCatalogues::models())
        known.append(model.first);
    if (!options.model.isEmpty() && !known.contains(options.model)) {
        printer.error(Texts::tr("--model: unknown model %1; one of: %2").arg(options.model, known.join(QStringLiteral(", "))));
        return AskPrinter::BadInput;
    }
    // Must come before readStandardInput(): the password and the question's input share one
    // stream, and the other order would take the password for part of the question.
    if (loaded.settings->proxyPasswordFromStdin && !ProxyStartup::readPasswordFrom(stdin)) {
        printer.error(QStringLiteral("--proxy-password-stdin: no password on standard input"));
        return AskPrinter::BadInput;
    }
    ProxyFactory::install(Settings::current().proxyUrl, Settings::current().proxyPassword);
    QString inputError;
    const std::optional<QString> text = question(options.text, readStandardInput(), &inputError);
    if (!text) {
        printer.error(Texts::tr("standard input: %1").arg(inputError));
        return AskPrinter::BadInput;
    }
    if (text->trimmed().isEmpty()) {
        printer.error(Texts::tr("--ask needs a question"));
        return AskPrinter::BadInput;
    }

    // The store has one writer at a time: the lock a starting window takes keeps one from
    // starting meanwhile (it waits for this command), and an open window is left to write.
    const QString serverName = LocalDeepLinkSource::defaultServerName();
    // Held to the end of run() unless askWindow() lets go of it, so the store is read, changed and
    // flushed under the same lock.
    StartLock lock;
    if (!lock.tryLock(10000)) {
        printer.error(Texts::tr("another Quillmate is starting or writing; try again"));
        return AskPrinter::Failed;
    }
    // An open window asks the question itself, in its own conversation list; the lock goes
    // once it has the question, so that starts meanwhile (a link opened) reach it at once.
    if (const std::optional<int> code =
            AskServer::askWindow(AskServer::defaultServerName(), options, *text, &printer, &lock))
        return *code;
    if (windowIsOpen(serverName)) {
        printer.error(Texts::tr("an older Quillmate window is open, which cannot take questions: ask there, or "
                                "close it first"));
        return AskPrinter::Failed;
    }
    PreferenceStore *prefs = PreferenceStore::instance();
    prefs->ensureLoaded();
    // Stops before anything is asked, so that no new conversation is written over saved data that
    // could not be read.
    if (!prefs->loadProblem().isEmpty()) {
        printer.error(prefs->loadProblem());
        return AskPrinter::Failed;
    }
    CredentialStore::setInstance(new KeychainCredentialStore);

    int code = AskPrinter::Failed;
    try {
        // Runs the event loop until the coroutine is done, which keeps the printer and the options
        // alive for it; an exception thrown inside comes out here.
        code = QCoro::waitFor(askHere(options, *text, &printer));
    } catch (const std::exception &e) {
        printer.error(QString::fromUtf8(e.what()));
        code = AskPrinter::Failed;
    }
    // Pending writes have to be on disk before lastWriteError() can tell whether saving worked.
    prefs->flush();
    if (const QString writeError = prefs->lastWriteError(); !writeError.isEmpty()) {
        printer.error(Texts::tr("the conversation could not be saved: %1").arg(writeError));
        // Only a success is turned into a failure: an answer that was printed but not saved ends
        // as Failed, while a code such as NoKey keeps its more exact reason.
        if (code == AskPrinter::Answered)
            code = AskPrinter::Failed;
    }
    return code;
}
} // namespace AskCommand
