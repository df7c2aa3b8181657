/*
 * Turns the one-off commands of the command line into a single CommandLineVerb. A raw scan of argv
 * answers early whether a verb is present; later the same names are looked up in a parser that has
 * had the options added and has parsed. At most one verb may be given, and the modifiers for
 * format, output and folder are accepted only beside the verb they belong to. Each refusal leaves
 * a message in the caller's error string and returns nullopt, while nullopt without a message
 * means that no verb was given.
 */
#include "command_line_verb.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cstring>

namespace {
// Stored without the leading dashes, since that is how the parser names options. Each entry must
// also be declared in addOptions(), because isSet() answers false, with a warning, for a name the
// parser does not know.
const char *const kVerbs[] = { "list-sessions", "export", "export-all", "import" };
} // namespace

bool CommandLineVerb::requested(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        // Modifiers such as --format are not looked for here; alone they do not make a command
        // line a verb.
        if (std::strncmp(argv[i], "--", 2) != 0)
            continue;
        const char *arg = argv[i] + 2;
        for (const char *verb : kVerbs) {
            const std::size_t n = std::strlen(verb);
            // The character after the name decides between verbs that share a beginning. For
            // "export-all" the entry "export" matches six characters but is followed by '-', so it
            // is passed over and the entry "export-all" matches instead.
            if (std::strncmp(arg, verb, n) == 0 && (arg[n] == '\0' || arg[n] == '='))
                return true;
        }
    }
    return false;
}

void CommandLineVerb::addOptions(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(QStringLiteral("list-sessions"),
                                        QStringLiteral("Print the stored conversations, one a line: id, tab, title "
                                                       "(and tab, folder for one in a folder).")));
    parser.addOption(QCommandLineOption(QStringLiteral("export"),
                                        QStringLiteral("Export one conversation (use with --format, --output)."),
                                        QStringLiteral("session-id")));
    parser.addOption(QCommandLineOption(QStringLiteral("format"),
                                        QStringLiteral("Format of --export: md, html or json."),
                                        QStringLiteral("format")));
    parser.addOption(QCommandLineOption(QStringLiteral("output"),
                                        QStringLiteral("File --export writes (standard output without it; "
                                                       "md with pictures needs a file)."),
                                        QStringLiteral("file")));
    parser.addOption(QCommandLineOption(QStringLiteral("export-all"),
                                        QStringLiteral("Write every stored conversation to one archive file."),
                                        QStringLiteral("file")));
    parser.addOption(QCommandLineOption(QStringLiteral("folder"),
                                        QStringLiteral("With --export-all: only the conversations of this folder."),
                                        QStringLiteral("name")));
    parser.addOption(QCommandLineOption(QStringLiteral("import"),
                                        QStringLiteral("Add the conversations of an archive file (an open "
                                                       "Quillmate window does the import)."),
                                        QStringLiteral("file")));
}

std::optional<CommandLineVerb> CommandLineVerb::fromParser(const QCommandLineParser &parser, QString *error)
{
    // Filled in the order of kVerbs, so the message about a bad combination lists the verbs in
    // that order and not as they were typed.
    QStringList given;
    for (const char *verb : kVerbs) {
        if (parser.isSet(QString::fromLatin1(verb)))
            given.append(QStringLiteral("--") + QString::fromLatin1(verb));
    }
    const bool exportOptions = parser.isSet(QStringLiteral("format")) || parser.isSet(QStringLiteral("output"));
    if (given.size() > 1) {
        *error = QStringLiteral("%1 cannot be combined").arg(given.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    // Without a verb a stray modifier is still an error, otherwise the program would start as
    // usual and ignore it.
    if (given.isEmpty()) {
        if (exportOptions)
            *error = QStringLiteral("--format and --output go with --export");
        else if (parser.isSet(QStringLiteral("folder")))
            *error = QStringLiteral("--folder goes with --export-all");
        return std::nullopt;
    }
    CommandLineVerb verb;
    // Drops the two dashes put on above for the message: "--export-all" becomes "export-all".
    const QString name = given.first().mid(2);
    if (parser.isSet(QStringLiteral("folder"))) {
        verb.folder = parser.value(QStringLiteral("folder")).trimmed();
        if (name != QLatin1String("export-all")) {
            *error = QStringLiteral("--folder goes with --export-all");
            return std::nullopt;
        }
        // An empty folder means all conversations, so a blank name must not pass: it would export
        // everything instead of one folder.
        if (verb.folder.isEmpty()) {
            *error = QStringLiteral("--folder needs a name");
            return std::nullopt;
        }
    }
    if (name != QLatin1String("export") && exportOptions) {
        *error = QStringLiteral("--format and --output go with --export");
        return std::nullopt;
    }
    if (name == QLatin1String("list-sessions")) {
        verb.kind = Kind::ListSessions;
    } else if (name == QLatin1String("export")) {
        verb.kind = Kind::Export;
        verb.sessionId = parser.value(QStringLiteral("export"));
        verb.format = parser.value(QStringLiteral("format")).trimmed().toLower();
        verb.output = parser.value(QStringLiteral("output"));
        // This also catches a missing --format, whose value is empty. The value was trimmed and
        // lowered before, so " HTML" is accepted as "html".
        if (verb.format != QLatin1String("md") && verb.format != QLatin1String("html")
            && verb.format != QLatin1String("json")) {
            *error = QStringLiteral("--export needs --format md, html or json");
            return std::nullopt;
        }
    } else if (name == QLatin1String("export-all")) {
        verb.kind = Kind::ExportAll;
        verb.file = parser.value(QStringLiteral("export-all"));
    } else {
        // Reached by "import" as the only name left in kVerbs; a verb added there needs its own
        // branch above or it would be taken for an import.
        verb.kind = Kind::Import;
        verb.file = parser.value(QStringLiteral("import"));
    }
    // "--import=" satisfies the parser but gives an empty path, so it is refused here.
    if ((verb.kind == Kind::ExportAll || verb.kind == Kind::Import) && verb.file.isEmpty()) {
        *error = QStringLiteral("--%1 needs a file").arg(name);
        return std::nullopt;
    }
    return verb;
}
