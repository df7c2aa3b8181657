#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// The form texts are compared in: compatibility decomposition (NFKD) without its combining marks,
// then case folding, so "Café", "CAFE" and "ｃａｆｅ" all read "cafe". Folding goes one code
// point at a time (the marks dropped are the only ones NFKD would reorder), which lets a match
// in the folded text be traced back to the original.
namespace TextFolding {

/// The folded text.
QString fold(QStringView text);

/// A folded text and, for each of its UTF-16 units, the index of the original unit it came
/// from; `origin` holds one more entry, the original length.
struct Mapped
{
    QString text;
    QList<qsizetype> origin;
};
Mapped foldMapped(QStringView text);

/// The original range [start, end) a folded range covers.
struct Range
{
    qsizetype start = 0;
    qsizetype length = 0;
};
Range originalRange(const Mapped &mapped, qsizetype foldedStart, qsizetype foldedLength);

} // namespace TextFolding
