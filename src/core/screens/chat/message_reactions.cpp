/*
 * Remembers one reaction per session and row, together with the answer's text, and raises a
 * revision number on each choice so that views look it up again.
 */
#include "message_reactions.h"

namespace {
QString keyOf(const QString &sessionId, int row)
{
    return sessionId + QLatin1Char('/') + QString::number(row);
}
} // namespace

MessageReactions::MessageReactions(QObject *parent) : QObject(parent) { }

void MessageReactions::set(const QString &sessionId, int row, const QString &text, Reaction reaction)
{
    // Inserting replaces an earlier choice under the same key, so a dislike overrides a like.
    m_entries.insert(keyOf(sessionId, row), Entry { text, reaction });
    ++m_revision;
    Q_EMIT revisionChanged();
}

MessageReactions::Reaction MessageReactions::reaction(const QString &sessionId, int row, const QString &text) const
{
    const auto it = m_entries.constFind(keyOf(sessionId, row));
    // A different text at the same row gives None, just as an unknown key does.
    return it != m_entries.cend() && it->text == text ? it->reaction : None;
}

int MessageReactions::at(const QString &sessionId, int row, const QString &text, int revision) const
{
    Q_UNUSED(revision)
    return reaction(sessionId, row, text);
}
