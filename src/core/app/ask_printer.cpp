/*
 * Turns the events of one answer into terminal output and an exit code. Pieces are printed as they
 * come and gathered in m_streamed; the stored message is compared with them, so that only its
 * missing rest is added. All text passes through write, which masks the key and notes whether
 * standard output stands at a line start, as endLine needs to know. A call of failed must come
 * before the message that explains the failure.
 */
#include "ask_printer.h"

#include "platform/desktop_gallery_saver.h"
#include "settings/known_secrets.h"

#include <QCoreApplication>
#include <QDateTime>

#include <qcorotask.h>

namespace {
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(AskPrinter)
};

// Texts Quillmate writes into a conversation are stored in English and shown translated.
QString shown(const ChatMessage &message)
{
    // The stored English text is itself the lookup key; translate returns it unchanged when the
    // language has no entry for it.
    const QString text = message.textOrEmpty();
    if (message.isMarkdown())
        return text;
    return QCoreApplication::translate("StoredText", text.toUtf8().constData());
}
} // namespace

AskPrinter::AskPrinter(std::FILE *out, std::FILE *err, QString pictureFolder)
    : m_out(out), m_err(err), m_pictureFolder(std::move(pictureFolder))
{
}

void AskPrinter::write(std::FILE *to, const QString &text)
{
    // Empty bytes end in no newline: without this return they would clear m_outAtLineStart, and
    // the next endLine would print a stray blank line.
    if (text.isEmpty())
        return;
    // Whatever comes to be printed (a service's error quoting the request address, an exception's
    // text) leaves the key out, as the window leaves it out of what it shows.
    const QByteArray bytes = KeyMask::maskKnown(text).toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
    std::fflush(to);
    if (to == m_out)
        m_outAtLineStart = bytes.endsWith('\n');
}

void AskPrinter::endLine(std::FILE *to)
{
    if (to == m_out && !m_outAtLineStart)
        write(m_out, QStringLiteral("\n"));
}

void AskPrinter::piece(const QString &text)
{
    m_streamed += text;
    write(m_out, text);
}

void AskPrinter::message(const ChatMessage &message, bool stored)
{
    if (message.isUser())
        return;
    if (!stored) {
        // A progress line ("Generating the article…"): the answer follows.
        write(m_err, shown(message) + QLatin1Char('\n'));
        return;
    }
    if (message.hasImage()) {
        savePicture(*message.image);
        return;
    }
    const QString text = shown(message);
    // Only a stored plain message uses up the flag; pictures and Markdown messages that come first
    // leave it set.
    if (m_failureTextDue && !message.isMarkdown()) {
        m_failureTextDue = false;
        endLine(m_out);
        write(m_err, text + QLatin1Char('\n'));
        return;
    }
    // Of a streamed answer only what the pieces did not already bring.
    const QString streamed = std::exchange(m_streamed, QString());
    // With the pieces "Hel" and "lo" printed and "Hello world" stored, only " world" is written. A
    // stored text that begins otherwise is printed whole, on a new line.
    if (!streamed.isEmpty() && text.startsWith(streamed)) {
        write(m_out, text.mid(streamed.size()));
    } else {
        endLine(m_out);
        write(m_out, text);
    }
    endLine(m_out);
}

void AskPrinter::savePicture(const QByteArray &base64)
{
    const QByteArray bytes = QByteArray::fromBase64(base64);
    DesktopGallerySaver gallery(m_pictureFolder);
    // The counter keeps two pictures saved within the same second apart: their names end in -1 and
    // -2.
    const QString name = QStringLiteral("quillmate-%1-%2")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
                             .arg(++m_pictures);
    try {
        // The gallery writes at once; nothing waits inside.
        const std::optional<QString> path = QCoro::waitFor(gallery.saveImage(bytes, 100, name));
        if (!path) {
            error(Texts::tr("The answer holds a picture in a format Quillmate does not know; open the "
                            "conversation in the window."));
            m_localFailure = true;
            return;
        }
        endLine(m_out);
        write(m_out, *path + QLatin1Char('\n'));
    } catch (const std::exception &e) {
        error(Texts::tr("The picture could not be saved in %1: %2").arg(gallery.folder(), QString::fromUtf8(e.what())));
        m_localFailure = true;
    }
}

void AskPrinter::notice(const QString &text)
{
    write(m_err, text + QLatin1Char('\n'));
}

void AskPrinter::failed(FailureCause::Kind kind)
{
    // The first failure decides the exit code, while each one makes a message due and drops the
    // pieces gathered so far.
    if (!m_failure)
        m_failure = kind;
    m_failureTextDue = true;
    m_streamed.clear();
}

void AskPrinter::error(const QString &text)
{
    endLine(m_out);
    write(m_err, QStringLiteral("quillmate: ") + text + QLatin1Char('\n'));
}

int AskPrinter::exitCodeFor(FailureCause::Kind kind)
{
    switch (kind) {
    case FailureCause::Kind::NoKey:
        return NoKey;
    case FailureCause::Kind::Network:
        return NetworkFailure;
    case FailureCause::Kind::Service:
        return ServiceError;
    case FailureCause::Kind::Timeout:
        return Timeout;
    }
    return Failed;
}

int AskPrinter::exitCode() const
{
    // A failed answer outranks an unsaved picture: a timeout with both gives 6, not 1.
    if (m_failure)
        return exitCodeFor(*m_failure);
    return m_localFailure ? Failed : Answered;
}
