#include "icon_provider.h"

#include <QColor>
#include <QHash>
#include <QBuffer>
#include <QImageReader>
#include <QUrl>
#include <QUrlQuery>

namespace {
// Material Design icon paths (Apache License 2.0), on a 24x24 grid.
const QHash<QString, const char *> &glyphs()
{
    // Built once, on the first lookup, and only read afterwards, so requests from Qt Quick's image
    // loading threads can share it. The values are string literals, so the pointers handed out
    // stay valid. Each path is pasted into a single-quoted SVG attribute and must itself hold no
    // quote, "<" or "&".
    static const QHash<QString, const char *> table {
        { "menu", "M3 18h18v-2H3v2zm0-5h18v-2H3v2zm0-7v2h18V6H3z" },
        { "add", "M19 13h-6v6h-2v-6H5v-2h6V5h2v6h6v2z" },
        { "delete", "M6 19c0 1.1.9 2 2 2h8c1.1 0 2-.9 2-2V7H6v12zM19 4h-3.5l-1-1h-5l-1 1H5v2h14V4z" },
        { "logout", "M17 7l-1.41 1.41L18.17 11H8v2h10.17l-2.58 2.58L17 17l5-5zM4 5h8V3H4c-1.1 0-2 .9-2 2v14c0 1.1.9 2 2 2h8v-2H4V5z" },
        { "edit", "M3 17.25V21h3.75L17.81 9.94l-3.75-3.75L3 17.25zM20.71 7.04c.39-.39.39-1.02 0-1.41l-2.34-2.34c-.39-.39-1.02-.39-1.41 0l-1.83 1.83 3.75 3.75 1.83-1.83z" },
        { "copy", "M16 1H4c-1.1 0-2 .9-2 2v14h2V3h12V1zm3 4H8c-1.1 0-2 .9-2 2v14c0 1.1.9 2 2 2h11c1.1 0 2-.9 2-2V7c0-1.1-.9-2-2-2zm0 16H8V7h11v14z" },
        { "share", "M18 16.08c-.76 0-1.44.3-1.96.77L8.91 12.7c.05-.23.09-.46.09-.7s-.04-.47-.09-.7l7.05-4.11c.54.5 1.25.81 2.04.81 1.66 0 3-1.34 3-3s-1.34-3-3-3-3 1.34-3 3c0 .24.04.47.09.7L8.04 9.81C7.5 9.31 6.79 9 6 9c-1.66 0-3 1.34-3 3s1.34 3 3 3c.79 0 1.5-.31 2.04-.81l7.12 4.16c-.05.21-.08.43-.08.65 0 1.61 1.31 2.92 2.92 2.92s2.92-1.31 2.92-2.92-1.31-2.92-2.92-2.92z" },
        { "eye", "M12 4.5C7 4.5 2.73 7.61 1 12c1.73 4.39 6 7.5 11 7.5s9.27-3.11 11-7.5c-1.73-4.39-6-7.5-11-7.5zM12 17c-2.76 0-5-2.24-5-5s2.24-5 5-5 5 2.24 5 5-2.24 5-5 5zm0-8c-1.66 0-3 1.34-3 3s1.34 3 3 3 3-1.34 3-3-1.34-3-3-3z" },
        { "speaker", "M3 9v6h4l5 5V4L7 9H3zm13.5 3c0-1.77-1.02-3.29-2.5-4.03v8.05c1.48-.73 2.5-2.25 2.5-4.02zM14 3.23v2.06c2.89.86 5 3.54 5 6.71s-2.11 5.85-5 6.71v2.06c4.01-.91 7-4.49 7-8.77s-2.99-7.86-7-8.77z" },
        { "stop", "M6 6h12v12H6z" },
        { "settings", "M19.14 12.94c.04-.3.06-.61.06-.94 0-.32-.02-.64-.07-.94l2.03-1.58c.18-.14.23-.41.12-.61l-1.92-3.32c-.12-.22-.37-.29-.59-.22l-2.39.96c-.5-.38-1.03-.7-1.62-.94l-.36-2.54c-.04-.24-.24-.41-.48-.41h-3.84c-.24 0-.43.17-.47.41l-.36 2.54c-.59.24-1.13.57-1.62.94l-2.39-.96c-.22-.08-.47 0-.59.22L2.74 8.87c-.12.21-.08.47.12.61l2.03 1.58c-.05.3-.09.63-.09.94s.02.64.07.94l-2.03 1.58c-.18.14-.23.41-.12.61l1.92 3.32c.12.22.37.29.59.22l2.39-.96c.5.38 1.03.7 1.62.94l.36 2.54c.05.24.24.41.48.41h3.84c.24 0 .44-.17.47-.41l.36-2.54c.59-.24 1.13-.56 1.62-.94l2.39.96c.22.08.47 0 .59-.22l1.92-3.32c.12-.22.07-.47-.12-.61l-2.01-1.58zM12 15.6c-1.98 0-3.6-1.62-3.6-3.6s1.62-3.6 3.6-3.6 3.6 1.62 3.6 3.6-1.62 3.6-3.6 3.6z" },
        { "more", "M12 8c1.1 0 2-.9 2-2s-.9-2-2-2-2 .9-2 2 .9 2 2 2zm0 2c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm0 6c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2z" },
        { "pin", "M16 9V4h1c.55 0 1-.45 1-1s-.45-1-1-1H7c-.55 0-1 .45-1 1s.45 1 1 1h1v5c0 1.66-1.34 3-3 3v2h5.97v7l1 1 1-1v-7H19v-2c-1.66 0-3-1.34-3-3z" },
        { "trash", "M6 19c0 1.1.9 2 2 2h8c1.1 0 2-.9 2-2V7H6v12zM8 9h8v10H8V9zm7.5-5l-1-1h-5l-1 1H5v2h14V4z" },
        { "download", "M19 9h-4V3H9v6H5l7 7 7-7zM5 18v2h14v-2H5z" },
        { "thumbUp", "M1 21h4V9H1v12zm22-11c0-1.1-.9-2-2-2h-6.31l.95-4.57.03-.32c0-.41-.17-.79-.44-1.06L14.17 1 7.59 7.59C7.22 7.95 7 8.45 7 9v10c0 1.1.9 2 2 2h9c.83 0 1.54-.5 1.84-1.22l3.02-7.05c.09-.23.14-.47.14-.73v-2z" },
        { "thumbDown", "M15 3H6c-.83 0-1.54.5-1.84 1.22l-3.02 7.05c-.09.23-.14.47-.14.73v2c0 1.1.9 2 2 2h6.31l-.95 4.57-.03.32c0 .41.17.79.44 1.06L9.83 23l6.59-6.59c.36-.36.58-.86.58-1.41V5c0-1.1-.9-2-2-2zm4 0v12h4V3h-4z" },
        { "refresh", "M17.65 6.35C16.2 4.9 14.21 4 12 4c-4.42 0-7.99 3.58-7.99 8s3.57 8 7.99 8c3.73 0 6.84-2.55 7.73-6h-2.08c-.82 2.33-3.04 4-5.65 4-3.31 0-6-2.69-6-6s2.69-6 6-6c1.66 0 3.14.69 4.22 1.78L13 11h7V4l-2.35 2.35z" },
        { "flag", "M14.4 6L14 4H5v17h2v-7h5.6l.4 2h7V6z" },
        { "article", "M19 3H5c-1.1 0-2 .9-2 2v14c0 1.1.9 2 2 2h14c1.1 0 2-.9 2-2V5c0-1.1-.9-2-2-2zm-5 14H7v-2h7v2zm3-4H7v-2h10v2zm0-4H7V7h10v2z" },
        { "quiz", "M11 18h2v-2h-2v2zm1-16C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm0 18c-4.41 0-8-3.59-8-8s3.59-8 8-8 8 3.59 8 8-3.59 8-8 8zm0-14c-2.21 0-4 1.79-4 4h2c0-1.1.9-2 2-2s2 .9 2 2c0 2-3 1.75-3 5h2c0-2.25 3-2.5 3-5 0-2.21-1.79-4-4-4z" },
        { "image", "M21 19V5c0-1.1-.9-2-2-2H5c-1.1 0-2 .9-2 2v14c0 1.1.9 2 2 2h14c1.1 0 2-.9 2-2zM8.5 13.5l2.5 3.01L14.5 12l4.5 6H5l3.5-4.5z" },
        { "event", "M17 12h-5v5h5v-5zM16 1v2H8V1H6v2H5c-1.11 0-1.99.9-1.99 2L3 19c0 1.1.89 2 2 2h14c1.1 0 2-.9 2-2V5c0-1.1-.9-2-2-2h-1V1h-2zm3 18H5V8h14v11z" },
        { "lightbulb", "M9 21c0 .55.45 1 1 1h4c.55 0 1-.45 1-1v-1H9v1zm3-19C8.14 2 5 5.14 5 9c0 2.38 1.19 4.47 3 5.74V17c0 .55.45 1 1 1h6c.55 0 1-.45 1-1v-2.26c1.81-1.27 3-3.36 3-5.74 0-3.86-3.14-7-7-7z" },
        { "fitness", "M20.57 14.86L22 13.43 20.57 12 17 15.57 8.43 7 12 3.43 10.57 2 9.14 3.43 7.71 2 5.57 4.14 4.14 2.71 2.71 4.14l1.43 1.43L2 7.71l1.43 1.43L2 10.57 3.43 12 7 8.43 15.57 17 12 20.57 13.43 22l1.43-1.43L16.29 22l2.14-2.14 1.43 1.43 1.43-1.43-1.43-1.43L22 16.29z" },
        { "language", "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm0 18c-4.41 0-8-3.59-8-8s3.59-8 8-8 8 3.59 8 8-3.59 8-8 8zM4 11h16v2H4zM11 4h2v16h-2z" },
        { "fastfood", "M3 16h18v2c0 1.1-.9 2-2 2H5c-1.1 0-2-.9-2-2v-2zm0-3h18v2H3v-2zm9-9c4.97 0 9 3.13 9 7H3c0-3.87 4.03-7 9-7z" },
        { "movie", "M18 4l2 4h-3l-2-4h-2l2 4h-3l-2-4H8l2 4H7L5 4H4c-1.1 0-1.99.9-1.99 2L2 18c0 1.1.9 2 2 2h16c1.1 0 2-.9 2-2V4h-4z" },
        { "search", "M15.5 14h-.79l-.28-.27C15.41 12.59 16 11.11 16 9.5 16 5.91 13.09 3 9.5 3S3 5.91 3 9.5 5.91 16 9.5 16c1.61 0 3.09-.59 4.23-1.57l.27.28v.79l5 4.99L20.49 19l-4.99-5zm-6 0C7.01 14 5 11.99 5 9.5S7.01 5 9.5 5 14 7.01 14 9.5 11.99 14 9.5 14z" },
        { "folder", "M10 4H4c-1.1 0-1.99.9-1.99 2L2 18c0 1.1.9 2 2 2h16c1.1 0 2-.9 2-2V8c0-1.1-.9-2-2-2h-8l-2-2z" },
        { "expand", "M16.59 8.59L12 13.17 7.41 8.59 6 10l6 6 6-6z" },
        { "collapsed", "M10 6L8.59 7.41 13.17 12l-4.58 4.59L10 18l6-6z" },
        { "close", "M19 6.41L17.59 5 12 10.59 6.41 5 5 6.41 10.59 12 5 17.59 6.41 19 12 13.41 17.59 19 19 17.59 13.41 12z" },
        { "arrowUp", "M7.41 15.41L12 10.83l4.59 4.58L18 14l-6-6-6 6z" },
        { "drag", "M11 18c0 1.1-.9 2-2 2s-2-.9-2-2 .9-2 2-2 2 .9 2 2zm-2-8c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm0-6c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm6 4c1.1 0 2-.9 2-2s-.9-2-2-2-2 .9-2 2 .9 2 2 2zm0 2c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm0 6c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2z" },
        { "arrowDown", "M7.41 8.59L12 13.17l4.59-4.58L18 10l-6 6-6-6 1.41-1.41z" },
    };
    return table;
}

// Width in pixels when the request names none.
constexpr int kDefaultSize = 20;
} // namespace

// The Image type makes Qt Quick call requestImage() rather than the texture or pixmap variant.
IconProvider::IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) { }

const char *IconProvider::pathData(const QString &name)
{
    // The lookup is case-sensitive: "thumbUp" is found, "thumbup" gives null.
    return glyphs().value(name, nullptr);
}

QString IconProvider::address(const QString &name, const QString &color, bool crossed)
{
    // An Image with an empty source loads nothing, so a missing name never reaches the provider.
    if (name.isEmpty())
        return {};
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("color"), color);
    // Left out when false, so an icon that is not crossed has a single spelling of its address and
    // one cache entry.
    if (crossed)
        query.addQueryItem(QStringLiteral("crossed"), QStringLiteral("1"));
    return QStringLiteral("image://icon/") + name + QLatin1Char('?')
         + query.toString(QUrl::FullyEncoded).replace(QLatin1Char('#'), QLatin1String("%23"));
}

QImage IconProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // "eye?color=%23ff0000&crossed=1" splits into the name "eye" and the rest as the query.
    // Without a "?" the whole id is the name and the query is empty, which leads to a white,
    // uncrossed icon.
    const qsizetype mark = id.indexOf(QLatin1Char('?'));
    const QString name = mark < 0 ? id : id.left(mark);
    const QUrlQuery query(mark < 0 ? QString() : id.mid(mark + 1));
    // Full decoding turns "%23" back into "#", which the colour parser below needs.
    const QString color = query.queryItemValue(QStringLiteral("color"), QUrl::FullyDecoded);
    const bool crossed = query.queryItemValue(QStringLiteral("crossed")) == QLatin1String("1");

    // A missing height follows the width: 32x0 gives 32x32, and no size at all gives 20x20.
    const int width = requestedSize.width() > 0 ? requestedSize.width() : kDefaultSize;
    const int height = requestedSize.height() > 0 ? requestedSize.height() : width;
    // The blank image is made and its size reported before anything can fail, so the early returns
    // below still hand back a picture of the expected size.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (size)
        *size = image.size();
    const char *path = pathData(name);
    if (!path)
        return image; // an unknown name draws nothing, as before
    // A colour QML wrote as "#aarrggbb" or a name; anything else draws white.
    QColor fill = QColor::fromString(color);
    if (!fill.isValid())
        fill = Qt::white;
    // SVG takes the colour and its opacity apart, so the alpha is split off: "#80ff0000" becomes
    // "#ff0000" with an opacity of 128/255, about 0.502.
    const QString rgb = fill.name(QColor::HexRgb);
    const QString opacity = QString::number(fill.alphaF());
    QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>"
                                 "<path fill='%1' fill-opacity='%2' d='%3'/>")
                      .arg(rgb, opacity, QLatin1String(path));
    // The bar comes after the glyph in the document and so is painted over it. Its measures are in
    // grid units: at 48 pixels a width of 2 becomes 4 pixels.
    if (crossed) {
        svg += QStringLiteral("<line x1='3' y1='2' x2='21' y2='22' stroke='%1' stroke-opacity='%2' "
                              "stroke-width='2'/>")
                   .arg(rgb, opacity);
    }
    svg += QStringLiteral("</svg>");
    // Through the SVG image plugin, which Qt loads the first time an icon is drawn: the sign-in
    // screen, which has none, starts without the SVG library.
    QByteArray document = svg.toUtf8();
    // The buffer reads from document without copying it, so document has to outlive both the
    // buffer and the reader.
    QBuffer buffer(&document);
    QImageReader reader(&buffer, "svg");
    // Must be set before read(): the paths are then drawn directly at the final size instead of a
    // finished bitmap being enlarged.
    reader.setScaledSize(QSize(width, height));
    const QImage drawn = reader.read();
    if (drawn.isNull())
        return image; // no SVG plugin: the icon stays empty rather than failing the view
    // Brings the result to the same pixel format as the blank image, whatever format the plugin
    // chose.
    image = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}
