#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

// Long pastes of the composer, folded: the message field holds one marker character (a circled
// number) where each long text was pasted, and the text itself is kept here. Laying out a
// megabyte in a text field blocks the window for seconds, on the paste and again on every
// keystroke after it; a marker costs nothing. The message is the field's text with each marker
// put back to its paste. The rows are the pastes whose markers the field shows, in field order.
//
// A paste stays known until the composer is replaced as a whole, so that undoing the deletion of
// a marker brings the paste back with it.
class PastedTexts : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        MarkerRole = Qt::UserRole + 1, ///< the marker character in the field, as a string
        NumberRole,                    ///< the circled number as a plain number (1 to 20)
        KilobytesRole,                 ///< the paste's size in UTF-8, in KB rounded up
    };
    Q_ENUM(Role)

    /// A paste of at least this many characters is folded; shorter ones go into the field.
    static constexpr qsizetype kFoldChars = 20000;
    /// Markers are ① to ⑳: at most this many folded pastes in one message.
    static constexpr int kMaxPastes = 20;

    explicit PastedTexts(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// True when `text` should not go into the field as it is: it is long, or it holds the marker
    /// of a known paste (it would be mistaken for that paste).
    bool wantsFolding(const QString &text) const;
    /// Keeps `text` and returns its marker, one that `field` does not hold yet; a null QChar when
    /// every marker is taken (the text then goes into the field unfolded).
    QChar fold(const QString &text, const QString &field);
    /// The paste behind `marker`; a null string when there is none.
    QString textOf(QChar marker) const;
    /// `field` with each known marker replaced by its paste.
    QString expand(const QString &field) const;
    /// True when `field` holds the marker of a known paste.
    bool holdsMarker(const QString &field) const;
    /// Follows the field's text: the rows become the pastes it shows.
    void follow(const QString &field);
    /// Forgets every paste (the composer was replaced or cleared).
    void clear();

private:
    struct Paste
    {
        QString text;
        int kilobytes = 0;
    };
    static bool isMarker(QChar c);

    QHash<QChar, Paste> m_pastes;
    QList<QChar> m_shown; // markers in the field, in field order
};
