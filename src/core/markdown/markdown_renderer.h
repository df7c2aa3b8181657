#pragma once

#include <QList>
#include <QObject>
#include <QString>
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

// Turns a reply's markdown into blocks for the message bubble. Replies are untrusted: every
// character of the source reaches the rich text escaped, the only markup is what this class
// writes (no <img>, no href), raw HTML shows as text except a <pre> block, which shows
// preformatted, and images become Image blocks only for http(s) URLs.
class MarkdownRenderer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static QList<MarkdownBlock> render(const QString &markdown);
    /// True for an absolute http or https URL with a host: the only images a reply may load.
    static bool isRemoteImageUrl(const QUrl &url);

    /// The blocks of a markdown text as [{kind: "text"|"code"|"image", content}] for a bubble.
    Q_INVOKABLE QVariantList blocks(const QString &markdown) const;
    /// The image source through which a bubble shows the picture at `url` ("" unless http(s)).
    Q_INVOKABLE QString imageSource(const QString &url) const;
};
