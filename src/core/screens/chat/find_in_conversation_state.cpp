/*
 * Keeps the list of query matches over a conversation's messages and an index to the current one.
 * A new model, a new query or a change signalled by the model leads to refresh(), which searches
 * all texts again and settles the index; stepping only moves the index. The row, start and length
 * getters read through that index, which is -1 exactly when the match list is empty.
 */
#include "find_in_conversation_state.h"

#include "conversation/message_list_model.h"
#include "search/match_highlight.h"

FindInConversationState::FindInConversationState(QObject *parent) : QObject(parent) { }

void FindInConversationState::setMessages(MessageListModel *messages)
{
    if (messages == m_messages)
        return;
    // Without this the former model's changes would go on triggering refresh().
    if (m_messages)
        disconnect(m_messages, nullptr, this, nullptr);
    m_messages = messages;
    if (m_messages) {
        connect(m_messages, &QAbstractItemModel::modelReset, this, &FindInConversationState::refresh);
        connect(m_messages, &QAbstractItemModel::layoutChanged, this, &FindInConversationState::refresh);
        connect(m_messages, &QAbstractItemModel::rowsInserted, this, &FindInConversationState::refresh);
        connect(m_messages, &QAbstractItemModel::rowsRemoved, this, &FindInConversationState::refresh);
        connect(m_messages, &QAbstractItemModel::dataChanged, this, &FindInConversationState::refresh);
    }
    Q_EMIT messagesChanged();
    refresh();
}

void FindInConversationState::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    refresh();
}

int FindInConversationState::currentRow() const
{
    return m_current >= 0 ? m_matches.at(m_current).row : -1;
}

int FindInConversationState::currentStart() const
{
    return m_current >= 0 ? int(m_matches.at(m_current).start) : 0;
}

int FindInConversationState::currentLength() const
{
    return m_current >= 0 ? int(m_matches.at(m_current).length) : 0;
}

QList<int> FindInConversationState::matchingRows() const
{
    QList<int> rows;
    for (const TextMatch &m : m_matches) {
        // Comparing with the last row alone is enough because matches of one row stand together:
        // rows 0, 0, 2 give 0, 2.
        if (rows.isEmpty() || rows.last() != m.row)
            rows.append(m.row);
    }
    return rows;
}

QString FindInConversationState::countText() const
{
    // A query that is not blank but finds nothing still gives "0 of 0".
    if (m_query.trimmed().isEmpty())
        return {};
    return tr("%1 of %2").arg(current()).arg(count());
}

QString FindInConversationState::highlighted(const QString &html) const
{
    // Amber under black text reads on both themes' bubbles (the current match's outline colour).
    return MatchHighlight::inRichText(html, m_query, QStringLiteral("background-color:#ffc107; color:#000000"));
}

// Escaping comes first, so a "<" typed in the message shows as a character and is not read as
// markup.
QString FindInConversationState::highlightedPlain(const QString &text) const
{
    // Same characters at the same places as the plain text: the current match's selection
    // still falls on its words.
    return QStringLiteral("<div style=\"white-space:pre-wrap\">") + highlighted(text.toHtmlEscaped())
        + QStringLiteral("</div>");
}

void FindInConversationState::next()
{
    if (!m_matches.isEmpty())
        setCurrent(int((m_current + 1) % m_matches.size()));
}

void FindInConversationState::previous()
{
    // Adding the size keeps the remainder from going negative: with 3 matches, index 0 gives (0 -
    // 1 + 3) % 3 = 2.
    if (!m_matches.isEmpty())
        setCurrent(int((m_current - 1 + m_matches.size()) % m_matches.size()));
}

void FindInConversationState::refresh()
{
    QStringList texts;
    if (m_messages) {
        texts.reserve(m_messages->rowCount());
        // A message without text still adds an entry, so that positions in the list stay equal to
        // row numbers.
        for (const ChatMessage &m : m_messages->list())
            texts.append(m.textOrEmpty());
    }
    // Stay on the same place when the messages change around it (an answer arriving).
    const std::optional<TextMatch> was = m_current >= 0 ? std::optional(m_matches.at(m_current)) : std::nullopt;
    m_matches = TextMatches::find(texts, m_query);
    const int at = was ? int(m_matches.indexOf(*was)) : -1;
    const int before = m_current;
    // If the former match is gone, the first one becomes current. A match that moved from index 2
    // to 4 is followed to 4.
    m_current = at >= 0 ? at : (m_matches.isEmpty() ? -1 : 0);
    // Emitted once list and index are both updated, since the getters combine the two.
    Q_EMIT matchesChanged();
    // The same place under a changed list is no move: the view keeps its scroll position.
    if (at < 0 || at != before)
        Q_EMIT currentChanged();
    Q_EMIT countTextChanged();
}

void FindInConversationState::setCurrent(int index)
{
    // With a single match, stepping wraps onto the same index and signals nothing.
    if (index == m_current)
        return;
    m_current = index;
    Q_EMIT currentChanged();
    Q_EMIT countTextChanged();
}
