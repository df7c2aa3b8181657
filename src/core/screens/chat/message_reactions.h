#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// Like or dislike chosen for each answer during this run; the bubble shows the choice until it
// changes. Kept in memory, beside the stored session documents (whose format stays as it is). An
// answer is known by its session, row and text, so a cleared session starts without choices.
class MessageReactions : public QObject
{
    Q_OBJECT
    /// Changes with every choice; bubbles pass it to at() so their bindings follow.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    enum Reaction {
        None = 0,
        Liked = 1,
        Disliked = 2,
    };
    Q_ENUM(Reaction)

    explicit MessageReactions(QObject *parent = nullptr);

    int revision() const { return m_revision; }
    void set(const QString &sessionId, int row, const QString &text, Reaction reaction);
    Reaction reaction(const QString &sessionId, int row, const QString &text) const;

    /// The choice for an answer (a Reaction value) for its bubble.
    Q_INVOKABLE int at(const QString &sessionId, int row, const QString &text, int revision) const;

Q_SIGNALS:
    void revisionChanged();

private:
    struct Entry
    {
        QString text;
        Reaction reaction = None;
    };
    QHash<QString, Entry> m_entries; // by "<session>/<row>"
    int m_revision = 0;
};
