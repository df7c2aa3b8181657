/*
 * Declares the --quick-ask switch and detects it in two ways, through a parser that has already
 * parsed or directly in the argument list.
 */
#include "quick_ask_option.h"

#include <QCommandLineParser>
#include <QStringList>

namespace {
const QString kQuickAsk = QStringLiteral("quick-ask");
}

void QuickAskOption::addTo(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(
        kQuickAsk,
        QStringLiteral("Open the quick-ask window: one line to ask a question, the answer streamed below it "
                       "(Enter sends, Ctrl+Enter opens the conversation in the main window, Esc closes). "
                       "With Quillmate running, the running instance shows it and this start ends at once. "
                       "Meant for a desktop keyboard shortcut.")));
}

bool QuickAskOption::isSet(const QCommandLineParser &parser)
{
    return parser.isSet(kQuickAsk);
}

// Needs no parser, so it can be called before one is set up. The switch takes no value, hence the
// whole argument is compared; the first entry, the program's name, is skipped.
bool QuickAskOption::requested(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--"))
            return false;
        if (arguments.at(i) == QLatin1String("--quick-ask"))
            return true;
    }
    return false;
}
