#pragma once

#include "conversation/message_list_model.h"
#include "search/text_matches.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

// The find bar's view state: every match of the query in the conversation shown, and the one
// the user is on. Matching follows the messages as they change; stepping wraps around.
class FindInConversationState : public QObject
{
    Q_OBJECT
    /// The messages searched (the conversation's list).
    Q_PROPERTY(MessageListModel *messages READ messages WRITE setMessages NOTIFY messagesChanged)
    /// The text looked for.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    /// Number of matches in every message text.
    Q_PROPERTY(int count READ count NOTIFY matchesChanged)
    /// The match the user is on, from 1; 0 when there is none.
    Q_PROPERTY(int current READ current NOTIFY currentChanged)
    /// The message row of the current match; -1 when there is none.
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentChanged)
    /// Where the current match starts in its message text, and its length.
    Q_PROPERTY(int currentStart READ currentStart NOTIFY currentChanged)
    Q_PROPERTY(int currentLength READ currentLength NOTIFY currentChanged)
    /// The rows holding at least one match, ascending (the bubbles to outline).
    Q_PROPERTY(QList<int> matchingRows READ matchingRows NOTIFY matchesChanged)
    /// "n of m" for the bar; empty while the query is blank.
    Q_PROPERTY(QString countText READ countText NOTIFY countTextChanged)

public:
    explicit FindInConversationState(QObject *parent = nullptr);

    MessageListModel *messages() const { return m_messages; }
    void setMessages(MessageListModel *messages);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    int count() const { return int(m_matches.size()); }
    int current() const { return m_current + 1; }
    int currentRow() const;
    int currentStart() const;
    int currentLength() const;
    QList<int> matchingRows() const;
    QString countText() const;
    const QList<TextMatch> &matches() const { return m_matches; }

    /// A bubble's rich text (the markdown renderer's HTML) with every match of the query marked;
    /// `html` as it is while the query is blank.
    Q_INVOKABLE QString highlighted(const QString &html) const;
    /// A plain message text as rich text keeping its spaces and line breaks, matches marked.
    Q_INVOKABLE QString highlightedPlain(const QString &text) const;

    /// The next match (Enter), after the last the first.
    Q_INVOKABLE void next();
    /// The previous match (Shift+Enter), before the first the last.
    Q_INVOKABLE void previous();

Q_SIGNALS:
    void messagesChanged();
    void queryChanged();
    void matchesChanged();
    /// Also when the current match moves to another place; the view scrolls it into view.
    void currentChanged();
    void countTextChanged();

private:
    void refresh();
    void setCurrent(int index);

    QPointer<MessageListModel> m_messages;
    QString m_query;
    QList<TextMatch> m_matches;
    int m_current = -1; // index into m_matches
};
