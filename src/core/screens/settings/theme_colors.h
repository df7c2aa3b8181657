#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QVariantMap>

// The colours of the light and dark themes, by name ("background", "text", ...), and the
// text/background pairs the screens draw, each with the contrast it must reach (WCAG AA).
namespace ThemeColors {
/// Every named colour of one theme.
QVariantMap colors(bool dark);

struct ContrastPair
{
    QString foreground;
    QString background;
    double minimum;       // 4.5 for body text, 3 for large text and icons
    double opacity = 1.0; // the foreground is drawn with this opacity over the background
    QString under;        // a translucent background is drawn over this one ("" when opaque)
};
/// The foreground/background pairs the screens use.
QList<ContrastPair> contrastPairs();
/// The kinds of highlighted code that have a colour of their own ("codeKeyword", ...).
QStringList codeColourNames();

/// The WCAG contrast ratio of two opaque colours (1 to 21).
double contrastRatio(const QColor &a, const QColor &b);
/// `foreground` drawn with `opacity` over an opaque `background`.
QColor blend(const QColor &foreground, double opacity, const QColor &background);
} // namespace ThemeColors
