#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

// What went with each message sent in this run: its bubble shows a thumbnail or a file chip, and
// a regenerated answer sends the same bytes again. Kept in memory only, so the stored session
// documents stay as they are; a message is known by its session, row and text (a cleared
// session's new messages are not mistaken for the old ones).
class SentAttachments : public QObject
{
    Q_OBJECT
    /// Changes whenever a record is added; bubbles pass it to at() so their bindings follow.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    /// Longest side of the thumbnail kept for a picture.
    static constexpr int kThumbnailSide = 160;

    explicit SentAttachments(QObject *parent = nullptr);

    int revision() const { return m_revision; }

    /// Notes that the message `text` at `row` of `sessionId` went with the file `name`/`bytes`.
    void record(const QString &sessionId, int row, const QString &text, const QString &name,
                const QByteArray &bytes);
    /// The bytes that went with the message, base64 as on the wire; nullopt when none (or unknown).
    std::optional<QString> base64For(const QString &sessionId, int row, const QString &text) const;

    /// {name, isImage, thumbnail} for the message's bubble; an empty map when nothing went with it.
    /// `thumbnail` is a data URL ("" for a file that is no picture).
    Q_INVOKABLE QVariantMap at(const QString &sessionId, int row, const QString &text, int revision) const;

Q_SIGNALS:
    void revisionChanged();

private:
    struct Entry
    {
        QString text;
        QString name;
        QByteArray bytes;
        QString thumbnail;
    };
    const Entry *find(const QString &sessionId, int row, const QString &text) const;

    QHash<QString, Entry> m_entries; // by "<session>/<row>"
    int m_revision = 0;
};
