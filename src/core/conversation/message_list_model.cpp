#include "message_list_model.h"

#include "model/stored_texts.h"

MessageListModel::MessageListModel(QObject *parent) : QAbstractListModel(parent) { }

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatMessage &m = m_messages.at(index.row());
    switch (role) {
    case RoleRole:
        return m.role.value_or(QString());
    case TextRole:
        return m.textOrEmpty();
    case ImageRole:
        return m.image ? QString::fromLatin1(*m.image) : QString();
    case ViewModeRole:
        return m.viewMode.value_or(QString());
    case IsUserRole:
        return m.isUser();
    case HasImageRole:
        return m.hasImage();
    case IsMarkdownRole:
        return m.isMarkdown();
    case ShownTextRole:
        return StoredTexts::shown(m.textOrEmpty());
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
        { IsMarkdownRole, "isMarkdown" }, { ShownTextRole, "shownText" },
    };
}

void MessageListModel::append(ChatMessage message)
{
    const int row = int(m_messages.size());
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

void MessageListModel::setViewMode(int row, const QString &viewMode)
{
    if (!isValidRow(row))
        return;
    m_messages[row].viewMode = viewMode;
    const QModelIndex idx = index(row);
    Q_EMIT dataChanged(idx, idx, { ViewModeRole, IsMarkdownRole });
}
