#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

// One piece of a rendered reply, drawn by its own QML element.
struct MarkdownBlock
{
    enum Kind {
        Text,  ///< content: rich text in the small HTML subset the renderer writes itself
        Code,  ///< content: plain text of a code block or of a raw <pre> block, shown verbatim
        Image, ///< content: an http(s) URL, loaded by RemoteImageLoader
    };
    Kind kind = Text;
    QString content;

    bool operator==(const MarkdownBlock &other) const = default;
};

// A block with what the bubble needs beside its drawing: the language a code fence names and the
// addresses of a text block's links, in the order they appear.
struct MarkdownSegment
{
    MarkdownBlock block;
    QString language;  // Code: the fence's language word ("" when none)
    QStringList links; // Text: link addresses; with numbered links, "#link-N" refers to links[N]
    bool open = false; // Code: a streamed fence not closed yet (its text still grows)
};

// Turns a reply's markdown into blocks for the message bubble. Replies are untrusted: every
// character of the source reaches the rich text escaped, the only markup is what this class
// writes (no <img>, no href), raw HTML shows as text except a <pre> block, which shows
// preformatted, and images become Image blocks only for http(s) URLs.
class MarkdownRenderer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /// The blocks of a whole message, shown without the indentation all its lines share.
    static QList<MarkdownBlock> render(const QString &markdown);
    /// The blocks of `markdown` as it is (a piece of a message included), with their languages
    /// and links. With `numberLinks` a link is wrapped in
    /// <a href="#link-N">, a local reference and no address, so that the view can tell which
    /// link was pointed at; without, the rich text is exactly render()'s.
    static QList<MarkdownSegment> segments(const QString &markdown, bool numberLinks);
    /// `markdown` without the indentation all its non-blank lines share (a tab counts as one
    /// character of it). A text stored indented, such as a report, then reads as prose and not
    /// as a code block; the stored text keeps its indentation.
    static QString withoutCommonIndent(const QString &markdown);
    /// The index N of a "#link-N" reference, -1 for anything else.
    static int linkIndex(const QString &reference);
    /// True for an absolute http or https URL with a host: the only images a reply may load.
    static bool isRemoteImageUrl(const QUrl &url);

    /// Segments as the bubble takes them:
    /// [{kind: "text"|"code"|"image", content, language, links, open}].
    static QVariantList toVariantList(const QList<MarkdownSegment> &segments);

    /// The blocks of a markdown text as [{kind: "text"|"code"|"image", content, language, links}]
    /// for a bubble; the links of a text block are numbered (see segments()).
    Q_INVOKABLE QVariantList blocks(const QString &markdown) const;
    /// The address a numbered link `reference` ("#link-N", as the bubble's text reports it)
    /// stands for among a text block's `links`; "" for anything else.
    Q_INVOKABLE QString linkAddress(const QStringList &links, const QString &reference) const;
    /// The image source through which a bubble shows the picture at `url` ("" unless http(s)).
    Q_INVOKABLE QString imageSource(const QString &url) const;
    /// A code block's text as rich text coloured by the fence's `language`, each kind of token
    /// in the theme's colour for it (`colors`: the theme's colours by name, "codeKeyword", ...);
    /// "" when the block stays plain (no or an unknown language, nothing to colour).
    Q_INVOKABLE QString highlightedCode(const QString &language, const QString &code,
                                        const QVariantMap &colors) const;
};
