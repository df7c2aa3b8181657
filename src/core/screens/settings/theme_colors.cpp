#include "theme_colors.h"

#include <QtMath>

namespace ThemeColors {
namespace {
struct Entry
{
    const char *name;
    const char *dark;
    const char *light;
};

// Dark is the program's original look. The accent (selected tab, focus ring, links) differs
// per theme: the brand blue is too dark to read on the dark background (2.6:1).
constexpr Entry kEntries[] = {
    { "primary", "#3A4DB7", "#3A4DB7" },        // filled buttons, text selection
    { "onPrimary", "#FFFFFF", "#FFFFFF" },      // text on primary
    { "accent", "#8AB4F8", "#3A4DB7" },         // selected tab, focus ring, checked controls
    { "link", "#8AB4F8", "#3A4DB7" },           // links in answers
    { "background", "#121212", "#FFFFFF" },     // the window
    { "titleBar", "#1F1F1F", "#F1F3F4" },       // the chat header
    { "surface", "#1E1E1E", "#FFFFFF" },        // sheets and dialogs
    { "textSheet", "#101010", "#FAFAFA" },      // the full-text sheet
    { "inputFill", "#1E1E1E", "#F5F5F5" },
    { "inputBorder", "#000000", "#8A8A8A" },
    { "userBubble", "#2A2A2A", "#E3E7FA" },
    { "botBubble", "#424242", "#F1F1F1" },
    { "text", "#FFFFFF", "#1F1F1F" },           // body text and labels
    { "icon", "#FFFFFF", "#1F1F1F" },
    { "iconDisabled", "#757575", "#9E9E9E" },
    { "error", "#FF8A80", "#B3261E" },
    { "notice", "#323232", "#323232" },         // the notice bar
    { "onNotice", "#FFFFFF", "#FFFFFF" },
    { "noticeAction", "#8AB4F8", "#8AB4F8" },   // the notice bar's action ("Undo")
    { "card", "#262626", "#F1F3F4" },           // suggestion cards
    { "cardHovered", "#333333", "#E8EAED" },
    { "cardPressed", "#3A3A3A", "#DADCE0" },
    { "cardBorder", "#4A4A4A", "#C4C7C5" },
    { "favorite", "#FFC107", "#9A6700" },       // a favourite prompt's star
    { "siteButton", "#1976D2", "#1976D2" },     // the sign-in button of the service's site
    { "handle", "#66FFFFFF", "#66000000" },     // a sheet's drag handle
    { "codeBlock", "#59000000", "#14000000" },
    { "scrim", "#99000000", "#99000000" },      // behind modal sheets
    // Highlighted code, on a code block over either bubble. Comments are also set in italics,
    // so they do not rely on their colour alone.
    { "codeKeyword", "#FF7AB2", "#A0136B" },
    { "codeType", "#6BD3E0", "#005C6E" },
    { "codeString", "#9ED28A", "#1A6318" },
    { "codeComment", "#A8A8A8", "#595959" },
    { "codeNumber", "#F9A66C", "#8A3F00" },
    { "codePreprocessor", "#D7A6FF", "#6A2DA8" },
    { "codeFunction", "#82AAFF", "#1F4FB8" },
    { "codeVariable", "#FFD580", "#7A4D00" },
    { "codeInserted", "#8BD58B", "#1A6318" },   // a diff's added line
    { "codeRemoved", "#FF8A80", "#A1201A" },    // a diff's removed line
    { "codeHeading", "#82AAFF", "#1F4FB8" },    // a diff's hunk header
};
} // namespace

QVariantMap colors(bool dark)
{
    QVariantMap map;
    for (const Entry &e : kEntries)
        map.insert(QString::fromLatin1(e.name), QColor(QString::fromLatin1(dark ? e.dark : e.light)));
    return map;
}

QStringList codeColourNames()
{
    QStringList names;
    for (const Entry &e : kEntries) {
        const QString name = QString::fromLatin1(e.name);
        if (name.startsWith(QLatin1String("code")) && name != QLatin1String("codeBlock"))
            names.append(name);
    }
    return names;
}

QList<ContrastPair> contrastPairs()
{
    const auto s = [](const char *text) { return QString::fromLatin1(text); };
    QList<ContrastPair> pairs {
        { s("text"), s("background"), 4.5 },
        { s("text"), s("titleBar"), 4.5 },
        { s("text"), s("surface"), 4.5 },
        { s("text"), s("textSheet"), 4.5 },
        { s("text"), s("inputFill"), 4.5 },
        { s("text"), s("userBubble"), 4.5 },
        { s("text"), s("botBubble"), 4.5 },
        { s("text"), s("card"), 4.5 },
        { s("text"), s("cardHovered"), 4.5 },
        { s("text"), s("cardPressed"), 4.5 },
        { s("text"), s("surface"), 4.5, 0.7 }, // field labels above sheet inputs
        { s("onPrimary"), s("primary"), 4.5 },
        { s("onNotice"), s("notice"), 4.5 },
        { s("noticeAction"), s("notice"), 4.5 },
        { s("onPrimary"), s("siteButton"), 4.5 },
        { s("accent"), s("background"), 4.5 }, // the selected tab's label
        { s("accent"), s("surface"), 4.5 },
        { s("accent"), s("titleBar"), 3.0 },   // focus ring
        { s("link"), s("botBubble"), 4.5 },
        { s("link"), s("userBubble"), 4.5 },
        { s("link"), s("background"), 4.5 },
        { s("error"), s("background"), 4.5 },
        { s("error"), s("surface"), 4.5 },
        { s("icon"), s("titleBar"), 3.0 },
        { s("icon"), s("background"), 3.0 },
        { s("icon"), s("botBubble"), 3.0 },
        { s("favorite"), s("card"), 3.0 },
        { s("favorite"), s("surface"), 3.0 },
    };
    // Code sits on the translucent code block, drawn over a bubble.
    for (const char *bubble : { "botBubble", "userBubble" }) {
        pairs.append({ s("text"), s("codeBlock"), 4.5, 1.0, s(bubble) });
        for (const QString &code : codeColourNames())
            pairs.append({ code, s("codeBlock"), 4.5, 1.0, s(bubble) });
    }
    return pairs;
}

namespace {
double luminance(const QColor &c)
{
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : qPow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor blend(const QColor &foreground, double opacity, const QColor &background)
{
    const double a = opacity * foreground.alphaF();
    const auto mix = [a](double f, double b) { return f * a + b * (1.0 - a); };
    return QColor::fromRgbF(float(mix(foreground.redF(), background.redF())),
                            float(mix(foreground.greenF(), background.greenF())),
                            float(mix(foreground.blueF(), background.blueF())));
}
} // namespace ThemeColors
