#pragma once

#include "model/chat_message.h"
#include "screens/chat/failure_cause.h"

#include <QString>

#include <cstdio>
#include <optional>

// What `quillmate --ask` prints of an answer, as it arrives: the text on standard output (a
// streamed answer piece by piece, and of the stored message only what the pieces did not bring),
// pictures saved to the gallery folder with their paths printed, progress lines, notices and
// the failure's own words on standard error. It does not care whether the answer is worked out
// in this process or by the open window.
class AskPrinter
{
public:
    /// The exit codes of `quillmate --ask`.
    enum ExitCode {
        Answered = 0,
        Failed = 1,      // anything else (the store cannot be written, a conversation unreadable)
        BadInput = 2,    // bad options, unknown conversation or model, standard input refused
        NoKey = 3,       // no API key stored (sign in once in the window)
        NetworkFailure = 4,
        ServiceError = 5,
        Timeout = 6,
    };

    /// Pictures go to `pictureFolder` ("" for the gallery folder the window saves to).
    AskPrinter(std::FILE *out, std::FILE *err, QString pictureFolder = {});

    /// A piece of the streamed answer.
    void piece(const QString &text);
    /// A message appended to the conversation asked in; `stored` false for a progress line.
    void message(const ChatMessage &message, bool stored);
    /// A transient notice the window would show.
    void notice(const QString &text);
    /// The question went unanswered; the conversation's own words about it follow.
    void failed(FailureCause::Kind kind);
    /// A failure of the command itself, on standard error.
    void error(const QString &text);

    /// The exit code for what happened so far: the first failure's, else Answered.
    int exitCode() const;
    static int exitCodeFor(FailureCause::Kind kind);

private:
    void write(std::FILE *to, const QString &text);
    void endLine(std::FILE *to);
    void savePicture(const QByteArray &base64);

    std::FILE *m_out;
    std::FILE *m_err;
    QString m_pictureFolder;
    QString m_streamed;              // pieces printed since the last stored answer
    bool m_outAtLineStart = true;
    std::optional<FailureCause::Kind> m_failure;
    bool m_failureTextDue = false;   // the next plain answer is the failure's own words
    int m_pictures = 0;
    bool m_localFailure = false;     // a picture could not be saved
};
