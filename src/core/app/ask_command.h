#pragma once

#include "settings/ask_options.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <qcorotask.h>

#include <optional>

class QCoreApplication;
class AskPrinter;
class ChatScreenState;

// `quillmate --ask TEXT`: sends TEXT (and what standard input brings) as the next message of a
// new, a chosen or the most recent conversation through the chat screen's own core, prints the
// answer as it arrives and stores the conversation as the window does. No window opens.
namespace AskCommand {
/// True when the command line asks a question (looked at before any application object exists).
bool isRequested(int argc, char **argv);
/// Runs the question of the command line of `app`; the exit code (AskPrinter::ExitCode).
int run(QCoreApplication &app);

/// The question: `text`, and after a blank line the text of standard input when it brings any.
/// Standard input is held to the composer's limits: at most ComposerState::kMaxAttachmentBytes,
/// and text (UTF-8 without NUL bytes). nullopt with `error` set when it is refused.
std::optional<QString> question(const QString &text, const QByteArray &input, QString *error);
/// Waits while `screen` works for `sessionId`: the answer, and every tool it started (looked at
/// every tenth of a second: the busy state is signalled only for the conversation shown, and a
/// tool reads the key before it holds the busy state).
QCoro::Task<> whileWorking(QPointer<ChatScreenState> screen, QString sessionId);
/// The most recently active of the stored conversations `ids`; "" when there is none.
QString mostRecentSession(const QStringList &ids);
} // namespace AskCommand
