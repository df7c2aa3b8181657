/*
 * Turns a conversation held in memory into Markdown, HTML or JSON and puts the result on disk.
 * HTML and JSON are each one string and one write, while Markdown yields text plus a list of
 * picture files that writeFile stores beside it. The two readable forms pass their pictures
 * through the same decoder, so they agree on which ones can be shown and put a translated note in
 * place of the others. JSON leaves pictures alone and takes each message's own record. A failed
 * write comes back as a sentence for the user, and an empty string means success.
 */
#include "conversation_export.h"

#include "markdown/markdown_renderer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QUrl>

using nlohmann::ordered_json;

namespace {
// The texts the user reads here, under the context their translations are kept in.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(ConversationExport)
};

QString roleLabel(const ChatMessage &m)
{
    return m.isUser() ? Texts::tr("You") : Texts::tr("Quillmate");
}

// A stored picture as PNG or JPEG bytes and its extension: those two are written as they are,
// any other picture Qt can read becomes PNG. Empty when the picture cannot be read.
struct Picture
{
    QByteArray bytes;
    // Needed for the file names of the Markdown export; the HTML page uses mime in its data:
    // address instead.
    QString extension;
    QString mime;
};
// Dereferences m.image without a test, so callers check hasImage() first. Bad base64 aborts the
// decoding and gives an empty Picture, which callers recognise by its empty bytes.
Picture pictureOf(const ChatMessage &m)
{
    const auto decoded = QByteArray::fromBase64Encoding(*m.image, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    const QByteArray &bytes = *decoded;
    // The type is judged by the leading signature bytes alone. A match is passed on without
    // decoding the image, so nothing is lost by recompressing it.
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return { bytes, QStringLiteral("png"), QStringLiteral("image/png") };
    if (bytes.startsWith("\xff\xd8\xff"))
        return { bytes, QStringLiteral("jpg"), QStringLiteral("image/jpeg") };
    QImage image;
    if (!image.loadFromData(bytes))
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return { png, QStringLiteral("png"), QStringLiteral("image/png") };
}

const char *const kStyle = R"(body{font-family:Inter,system-ui,sans-serif;max-width:46rem;margin:2rem auto;padding:0 1rem;line-height:1.5;color:#1f1f1f;background:#fff}
h1{font-size:1.6rem}
.message{margin:1rem 0;padding:.75rem 1rem;border-radius:.75rem;background:#f1f3f4}
.message.user{background:#e3ecfd}
.role{font-size:.85rem;font-weight:600;margin:0 0 .25rem;color:#444}
.text{white-space:pre-wrap;margin:0}
pre{background:#272822;color:#f8f8f2;padding:.75rem;border-radius:.5rem;overflow-x:auto}
img{max-width:100%;border-radius:.5rem}
)";

QString htmlOfMarkdown(const QString &markdown)
{
    // The renderer's text blocks are its own small, escaped HTML; code and picture addresses
    // are escaped here.
    QString html;
    for (const MarkdownBlock &block : MarkdownRenderer::render(markdown)) {
        switch (block.kind) {
        case MarkdownBlock::Text:
            html += block.content + QLatin1Char('\n');
            break;
        case MarkdownBlock::Code:
            html += QStringLiteral("<pre><code>") + block.content.toHtmlEscaped() + QStringLiteral("</code></pre>\n");
            break;
        // The address lands in a quoted attribute as well as in the visible text; toHtmlEscaped
        // also covers double quotes, so it cannot end the attribute early.
        case MarkdownBlock::Image:
            // Linked, not loaded: the page never reaches out on its own.
            html += QStringLiteral("<p><a href=\"%1\">%1</a></p>\n").arg(block.content.toHtmlEscaped());
            break;
        }
    }
    return html;
}
} // namespace

// Case and surrounding spaces do not matter, so " MD " gives Markdown, and the long name
// "markdown" works too. "htm" is not accepted.
std::optional<ConversationExport::Format> ConversationExport::formatFromName(const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("md") || n == QLatin1String("markdown"))
        return Format::Markdown;
    if (n == QLatin1String("html"))
        return Format::Html;
    if (n == QLatin1String("json"))
        return Format::Json;
    return std::nullopt;
}

// With no default case, a Format added later without its own case would fall through to "json".
QString ConversationExport::extension(Format format)
{
    switch (format) {
    case Format::Markdown:
        return QStringLiteral("md");
    case Format::Html:
        return QStringLiteral("html");
    case Format::Json:
        break;
    }
    return QStringLiteral("json");
}

ConversationExport::Markdown ConversationExport::toMarkdown(const Conversation &conversation,
                                                             const QString &fileBaseName)
{
    Markdown out;
    const QString folder = fileBaseName + QStringLiteral("_files");
    out.text = QStringLiteral("# ") + conversation.title + QStringLiteral("\n");
    int pictures = 0;
    for (const ChatMessage &m : conversation.messages) {
        out.text += QStringLiteral("\n### ") + roleLabel(m) + QStringLiteral("\n\n");
        // The text is markdown already: written as it is.
        if (m.text && !m.text->isEmpty())
            out.text += *m.text + QStringLiteral("\n");
        if (m.hasImage()) {
            // The text ended with one line break; a second makes the blank line that keeps the
            // picture out of the text's last paragraph.
            if (m.text && !m.text->isEmpty())
                out.text += QLatin1Char('\n');
            const Picture picture = pictureOf(m);
            if (picture.bytes.isEmpty()) {
                out.text += Texts::tr("*(a picture that could not be read)*") + QLatin1Char('\n');
                continue;
            }
            // Counted only once the picture proved readable, so the numbers have no gaps: if the
            // first of two pictures is unreadable, the second becomes image-1.
            ++pictures;
            // The arg calls act on the literal before the folder is joined to it, so a percent
            // sign in the file's name is never taken for a placeholder.
            const QString relative = folder + QStringLiteral("/image-%1.%2").arg(pictures).arg(picture.extension);
            out.attachments.append({ relative, picture.bytes });
            // A space or parenthesis in the name could break the Markdown link, so the link is
            // percent-encoded with slashes kept: "my trip_files/image-1.png" becomes
            // "my%20trip_files/image-1.png". The attachment keeps the plain path, because that one
            // names the file on disk.
            const QString link = QString::fromUtf8(QUrl::toPercentEncoding(relative, "/-_.~"));
            out.text += QStringLiteral("![%1](%2)\n").arg(Texts::tr("Image %1").arg(pictures), link);
        }
    }
    return out;
}

QString ConversationExport::toHtml(const Conversation &conversation)
{
    const QString title = conversation.title.toHtmlEscaped();
    QString html = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                                  // No script, no outside requests: only inline style and data: pictures.
                                  "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                                  "img-src data:; style-src 'unsafe-inline'\">\n"
                                  "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    // Both values go through one arg call, which does not scan inserted text again. With chained
    // calls, a title containing "%2" would have the style sheet pasted into it.
    html += QStringLiteral("<title>%1</title>\n<style>\n%2</style>\n</head>\n<body>\n<h1>%1</h1>\n")
                .arg(title, QString::fromUtf8(kStyle));
    for (const ChatMessage &m : conversation.messages) {
        html += QStringLiteral("<section class=\"message %1\">\n<p class=\"role\">%2</p>\n")
                    .arg(m.isUser() ? QStringLiteral("user") : QStringLiteral("bot"), roleLabel(m).toHtmlEscaped());
        if (m.text && !m.text->isEmpty()) {
            // User messages and those in raw view are shown literally, with the pre-wrap style of
            // .text keeping their line breaks. Other messages are rendered as markdown.
            if (m.isUser() || m.viewMode == QLatin1String(ChatMessage::kRaw))
                html += QStringLiteral("<p class=\"text\">") + m.text->toHtmlEscaped() + QStringLiteral("</p>\n");
            else
                html += htmlOfMarkdown(*m.text);
        }
        if (m.hasImage()) {
            // The data: address is built from the returned bytes, not from the stored base64, so
            // that it matches the MIME type when the picture was converted to PNG.
            const Picture picture = pictureOf(m);
            if (picture.bytes.isEmpty())
                html += QStringLiteral("<p><em>%1</em></p>\n").arg(Texts::tr("(a picture that could not be read)").toHtmlEscaped());
            else
                html += QStringLiteral("<p><img alt=\"%1\" src=\"data:%2;base64,%3\"></p>\n")
                            .arg(Texts::tr("Picture").toHtmlEscaped(), picture.mime, QString::fromLatin1(picture.bytes.toBase64()));
        }
        html += QStringLiteral("</section>\n");
    }
    html += QStringLiteral("</body>\n</html>\n");
    return html;
}

// ordered_json keeps members in the order they are added, so id and title come before the messages
// in the output.
ordered_json ConversationExport::toJsonObject(const Conversation &conversation)
{
    ordered_json messages = ordered_json::array();
    for (const ChatMessage &m : conversation.messages)
        messages.push_back(m.toJson());
    ordered_json out = ordered_json::object();
    out["id"] = conversation.id.toStdString();
    out["title"] = conversation.title.toStdString();
    out["messages"] = std::move(messages);
    return out;
}

QByteArray ConversationExport::toJson(const Conversation &conversation)
{
    // Indents by two spaces and leaves non-ASCII letters unescaped. The replace handler turns
    // invalid UTF-8 into the replacement character, where the default would throw.
    return QByteArray::fromStdString(
        toJsonObject(conversation).dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n");
}

namespace {
// QSaveFile writes to a temporary file and puts it in place on commit. The chained tests reach
// commit only after every byte was accepted, so a failed write leaves an existing file at path as
// it was.
QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Texts::tr("%1 could not be written: %2").arg(path, file.errorString());
    return {};
}
} // namespace

QString ConversationExport::writeFile(const Conversation &conversation, Format format, const QString &path)
{
    switch (format) {
    case Format::Html:
        return writeBytes(path, toHtml(conversation).toUtf8());
    case Format::Json:
        return writeBytes(path, toJson(conversation));
    case Format::Markdown:
        break;
    }
    const QFileInfo info(path);
    // completeBaseName drops only the last suffix: "notes.v2.md" gives the folder
    // "notes.v2_files".
    const Markdown md = toMarkdown(conversation, info.completeBaseName());
    // Pictures go first and the text last, so a new Markdown file never appears with links to
    // pictures that failed to be written. Pictures stored before a failure stay on disk.
    for (const Attachment &a : md.attachments) {
        const QString target = info.dir().filePath(a.relativePath);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            return Texts::tr("The folder for the pictures beside %1 could not be made.").arg(path);
        if (QString error = writeBytes(target, a.bytes); !error.isEmpty())
            return error;
    }
    return writeBytes(path, md.text.toUtf8());
}
