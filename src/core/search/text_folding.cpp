/*
 * Reduces text to a form in which case, accents and compatibility variants compare equal, and maps
 * positions in it back to the original. Both fold and foldMapped follow the rules of foldInto,
 * which works code point by code point and reports how many units each one produced; foldMapped
 * turns these reports into the origin list. A needle from fold can therefore be searched in a text
 * from foldMapped, and originalRange converts the match.
 */
#include "text_folding.h"

namespace {
bool isMark(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// Appends the folded form of one non-ASCII code point.
void foldCodePoint(char32_t c, QString &out)
{
    if (isMark(c))
        return;
    // Qt folds one unit to one unit; full folding writes the sharp s as "ss".
    if (c == U'\u00DF' || c == U'\u1E9E') {
        out += QLatin1String("ss");
        return;
    }
    // Splits "É" into E and an accent, which is dropped below, and the ligature "ﬁ" into f and i.
    const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
    QString kept;
    kept.reserve(decomposed.size());
    for (const char32_t part : decomposed.toUcs4()) {
        if (part < 0x80)
            kept += QChar(part >= u'A' && part <= u'Z' ? part + 32 : part);
        else if (!isMark(part))
            kept += QString::fromUcs4(&part, 1);
    }
    out += kept.toCaseFolded();
}

template<typename OnUnit>
void foldInto(QStringView text, QString &out, OnUnit onAppended)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            out += QChar(u >= u'A' && u <= u'Z' ? u + 32 : u);
            onAppended(i, 1);
            ++i;
            continue;
        }
        qsizetype width = 1;
        char32_t c = u;
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(u, text[i + 1].unicode());
            width = 2;
        }
        const qsizetype before = out.size();
        foldCodePoint(c, out);
        // A mark appends nothing and reports 0, so its position never enters the origin list.
        onAppended(i, out.size() - before);
        i += width;
    }
}

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}
} // namespace

namespace TextFolding {

QString fold(QStringView text)
{
    // For ASCII, toLower changes the same A to Z as foldInto, so both paths agree.
    if (isAscii(text))
        return text.toString().toLower();
    QString out;
    out.reserve(text.size());
    foldInto(text, out, [](qsizetype, qsizetype) { });
    return out;
}

Mapped foldMapped(QStringView text)
{
    Mapped m;
    m.text.reserve(text.size());
    m.origin.reserve(text.size() + 1);
    foldInto(text, m.text, [&m](qsizetype from, qsizetype count) {
        for (qsizetype k = 0; k < count; ++k)
            m.origin.append(from);
    });
    // The extra last entry gives a match at the very end of the text its end position. "aßb"
    // becomes "assb" with origins 0, 1, 1, 2, 3.
    m.origin.append(text.size());
    return m;
}

Range originalRange(const Mapped &mapped, qsizetype foldedStart, qsizetype foldedLength)
{
    const qsizetype last = mapped.origin.size() - 1;
    const qsizetype start = mapped.origin.at(qBound<qsizetype>(0, foldedStart, last));
    // In "aßb", a match of one folded "s" at 1 ends at 2, whose origin is still 1; the loop moves
    // on to 3, whose origin is 2, so the range covers the whole "ß".
    qsizetype endFolded = qBound<qsizetype>(0, foldedStart + foldedLength, last);
    // The end is where the next original unit begins, past every unit the match touched
    // (a folded "ss" from "ß" cut in half still covers the whole "ß").
    while (endFolded > foldedStart && endFolded > 0 && endFolded < last
           && mapped.origin.at(endFolded) == mapped.origin.at(endFolded - 1))
        ++endFolded;
    const qsizetype end = mapped.origin.at(endFolded);
    return { start, qMax<qsizetype>(0, end - start) };
}

} // namespace TextFolding
