/*
 * Handles the command line of a single question in three steps. A raw scan of argv tells early
 * whether the question or one of its companion options is present, before a parser exists. The
 * options are then declared on a shared QCommandLineParser, and once that has parsed, the values
 * are read back and checked as a set. The scan and the parser know the same four options by
 * separate lists, so a new option has to be added to both.
 */
#include "ask_options.h"

#include <QCommandLineParser>

#include <cstring>

namespace {
const QString kAsk = QStringLiteral("ask");
const QString kSession = QStringLiteral("session");
const QString kContinue = QStringLiteral("continue");
const QString kModel = QStringLiteral("model");
} // namespace

bool AskOptions::requested(int argc, char **argv)
{
    // argv[0] is the program itself, and whatever follows a bare "--" is positional text, so
    // neither can count as an option.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        // Its companions too: given without --ask they are refused here, with no display.
        for (const char *option : { "--ask", "--session", "--continue", "--model" }) {
            const std::size_t n = std::strlen(option);
            // Matching n characters proves that argv[i] is at least n long, so reading argv[i][n]
            // stays within the string or on its terminator. That character must end the name:
            // "--model=x" counts, "--models" does not.
            if (std::strncmp(argv[i], option, n) == 0 && (argv[i][n] == '\0' || argv[i][n] == '='))
                return true;
        }
    }
    return false;
}

void AskOptions::addOptions(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(kAsk,
                                        QStringLiteral("Send TEXT (with standard input appended, when it is not a "
                                                       "terminal) as a new message and print the answer as it "
                                                       "arrives; the conversation is stored as the window stores it. "
                                                       "Exit codes: 0 answered, 2 bad options or input, 3 no API key, "
                                                       "4 network failure, 5 service error, 6 timeout, 1 anything "
                                                       "else. Opens no window."),
                                        QStringLiteral("TEXT")));
    parser.addOption(QCommandLineOption(kSession,
                                        QStringLiteral("With --ask: ask in the stored conversation ID (see "
                                                       "--list-sessions) instead of a new one."),
                                        QStringLiteral("ID")));
    parser.addOption(QCommandLineOption(kContinue,
                                        QStringLiteral("With --ask: ask in the most recent conversation.")));
    parser.addOption(QCommandLineOption(kModel,
                                        QStringLiteral("With --ask: the model that answers (an identifier of the "
                                                       "window's model list, such as gpt-4o)."),
                                        QStringLiteral("ID")));
}

std::optional<AskOptions> AskOptions::fromParser(const QCommandLineParser &parser, QString *error)
{
    const bool withSession = parser.isSet(kSession);
    const bool withContinue = parser.isSet(kContinue);
    const bool withModel = parser.isSet(kModel);
    // A nullopt with `error` untouched means that nothing was asked; the caller has to look at
    // `error` to tell that from a refusal.
    if (!parser.isSet(kAsk)) {
        if (withSession || withContinue || withModel)
            *error = QStringLiteral("--session, --continue and --model go with --ask");
        return std::nullopt;
    }
    if (withSession && withContinue) {
        *error = QStringLiteral("--session and --continue cannot be combined");
        return std::nullopt;
    }
    AskOptions ask;
    // The question keeps its spaces and may be empty here; the two identifiers below are trimmed.
    ask.text = parser.value(kAsk);
    ask.sessionId = parser.value(kSession).trimmed();
    ask.continueLast = withContinue;
    ask.model = parser.value(kModel).trimmed();
    // An empty sessionId stands for a new conversation, so "--session=" has to be refused here or
    // it would quietly start one. isSet() is what tells an empty value from an absent option.
    if (withSession && ask.sessionId.isEmpty()) {
        *error = QStringLiteral("--session needs a conversation id (see --list-sessions)");
        return std::nullopt;
    }
    if (withModel && ask.model.isEmpty()) {
        *error = QStringLiteral("--model needs a model identifier");
        return std::nullopt;
    }
    return ask;
}
