/*
 * Holds the conversation's messages and offers them to Qt views as a flat list. Each change in
 * append, reset and setField is wrapped in or followed by the signal views need, so the stored
 * list should not be changed around them.
 */
#include "message_list_model.h"

MessageListModel::MessageListModel(QObject *parent) : QAbstractListModel(parent) { }

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    // A list's rows have no children, so a valid parent reports zero.
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    // Turns away invalid, out-of-range and nested indexes, so at() below gets an existing row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatMessage &m = m_messages.at(index.row());
    switch (role) {
    case RoleRole:
        return Msg::field(m, Msg::kRole);
    case TextRole:
        return Msg::field(m, Msg::kText);
    case ImageRole:
        return Msg::field(m, Msg::kImage);
    case ViewModeRole:
        return Msg::field(m, Msg::kViewMode);
    case IsUserRole:
        return Msg::field(m, Msg::kRole) == QLatin1String(Msg::kUser);
    case HasImageRole:
        // Tests that the field exists, not what it contains.
        return m.contains(Msg::kImage);
    case IsMarkdownRole:
        return Msg::field(m, Msg::kViewMode) == QLatin1String(Msg::kMarkdown);
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {
        { RoleRole, "role" },         { TextRole, "text" },
        { ImageRole, "image" },       { ViewModeRole, "viewMode" },
        { IsUserRole, "isUser" },     { HasImageRole, "hasImage" },
        { IsMarkdownRole, "isMarkdown" },
    };
}

void MessageListModel::append(ChatMessage message)
{
    const int row = int(m_messages.size());
    // The new row's number is the old size: with 3 messages, row 3 is announced before the list
    // grows.
    beginInsertRows({}, row, row);
    m_messages.append(std::move(message));
    endInsertRows();
    Q_EMIT countChanged();
}

void MessageListModel::reset(ChatMessages messages)
{
    beginResetModel();
    m_messages = std::move(messages);
    endResetModel();
    Q_EMIT countChanged();
}

void MessageListModel::setField(int row, const char *key, const std::string &value)
{
    if (row < 0 || row >= m_messages.size())
        return;
    m_messages[row][key] = value;
    const QModelIndex idx = index(row);
    // No roles are named, so views reread them all; a new view mode also changes the derived
    // isMarkdown.
    Q_EMIT dataChanged(idx, idx);
}
