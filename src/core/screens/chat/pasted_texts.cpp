/*
 * Stands in for long texts in a message field with single marker characters and puts the texts
 * back on request. fold() stores a text and returns its marker, follow() rebuilds the visible rows
 * from the field's current content, and expand() produces the full message. A folded paste
 * therefore gets a row only after follow() has seen a field containing its marker. Pastes are
 * dropped by clear() alone.
 */
#include "pasted_texts.h"

namespace {
constexpr char16_t kFirstMarker = u'\u2460'; // ①
} // namespace

PastedTexts::PastedTexts(QObject *parent) : QAbstractListModel(parent) { }

bool PastedTexts::isMarker(QChar c)
{
    return c.unicode() >= kFirstMarker && c.unicode() < kFirstMarker + kMaxPastes;
}

int PastedTexts::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant PastedTexts::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QChar marker = m_shown.at(index.row());
    // The lookup finds its paste because follow() lists only known markers and clear() empties
    // both containers together.
    const Paste &paste = m_pastes[marker];
    switch (role) {
    case Qt::DisplayRole:
    case MarkerRole:
        return QString(marker);
    case NumberRole:
        return int(marker.unicode() - kFirstMarker) + 1;
    case KilobytesRole:
        return paste.kilobytes;
    default:
        return {};
    }
}

QHash<int, QByteArray> PastedTexts::roleNames() const
{
    return {
        { MarkerRole, "marker" },
        { NumberRole, "number" },
        { KilobytesRole, "kilobytes" },
    };
}

bool PastedTexts::wantsFolding(const QString &text) const
{
    return text.size() >= kFoldChars || holdsMarker(text);
}

QChar PastedTexts::fold(const QString &text, const QString &field)
{
    for (int i = 0; i < kMaxPastes; ++i) {
        const QChar marker(char16_t(kFirstMarker + i));
        // A marker the field holds as a plain character stays plain.
        if (m_pastes.contains(marker) || field.contains(marker))
            continue;
        Paste paste;
        paste.text = text;
        // Adding 1023 rounds up: 1024 bytes give 1 and 1025 give 2.
        paste.kilobytes = int((text.toUtf8().size() + 1023) / 1024);
        m_pastes.insert(marker, std::move(paste));
        return marker;
    }
    return {};
}

QString PastedTexts::textOf(QChar marker) const
{
    const auto it = m_pastes.constFind(marker);
    return it == m_pastes.constEnd() ? QString() : it->text;
}

QString PastedTexts::expand(const QString &field) const
{
    if (!holdsMarker(field))
        return field;
    qsizetype size = field.size();
    for (const QChar c : field) {
        // Each marker is one character that gives way to its paste: "a①b" with a 5-character paste
        // needs 3 + 5 - 1 = 7.
        if (const auto it = m_pastes.constFind(c); it != m_pastes.constEnd())
            size += it->text.size() - 1;
    }
    QString out;
    out.reserve(size);
    qsizetype from = 0;
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto it = isMarker(field.at(i)) ? m_pastes.constFind(field.at(i)) : m_pastes.constEnd();
        if (it == m_pastes.constEnd())
            continue;
        out += QStringView(field).sliced(from, i - from);
        // Only the field is scanned, so a marker character inside a pasted text is copied as it
        // is.
        out += it->text;
        from = i + 1;
    }
    out += QStringView(field).sliced(from);
    return out;
}

bool PastedTexts::holdsMarker(const QString &field) const
{
    if (m_pastes.isEmpty())
        return false;
    for (const QChar c : field) {
        if (isMarker(c) && m_pastes.contains(c))
            return true;
    }
    return false;
}

void PastedTexts::follow(const QString &field)
{
    QList<QChar> shown;
    if (!m_pastes.isEmpty()) {
        for (const QChar c : field) {
            // A marker repeated in the field gets one row, at its first position, though expand()
            // inserts its text each time.
            if (isMarker(c) && m_pastes.contains(c) && !shown.contains(c))
                shown.append(c);
        }
    }
    // Ordinary typing leaves the markers unchanged, and stopping here spares the views a reset.
    if (shown == m_shown)
        return;
    beginResetModel();
    m_shown = std::move(shown);
    endResetModel();
}

void PastedTexts::clear()
{
    beginResetModel();
    m_pastes.clear();
    m_shown.clear();
    endResetModel();
}
