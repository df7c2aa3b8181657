/*
 * Presents the messages to the view as rows and keeps a picture key for each row that carries an
 * image. Every change updates the messages, the keys by row and the keys registered in
 * MessageImages together, inside the matching model signals. Versions of an answer may span
 * several rows: they are worked out on a copy of the list, and replaceRows() then carries over
 * only the affected range. A refused version change therefore leaves the model as it was.
 */
#include "message_list_model.h"

#include "conversation/message_images.h"
#include "markdown/markdown_plain_text.h"
#include "model/answer_versions.h"
#include "model/stored_texts.h"

MessageListModel::MessageListModel(QObject *parent) : QAbstractListModel(parent) { }

MessageListModel::~MessageListModel()
{
    // The picture table outlives the model, so keys left in it would go on holding their bytes.
    forgetImages();
}

void MessageListModel::registerImage(int row)
{
    // insert() overwrites a key already held for this row without unregistering it, so callers
    // release or shift old keys first.
    if (const ChatMessage &m = m_messages.at(row); m.image)
        m_imageKeys.insert(row, MessageImages::add(*m.image));
}

void MessageListModel::forgetImages()
{
    for (const QString &key : std::as_const(m_imageKeys))
        MessageImages::remove(key);
    m_imageKeys.clear();
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    // This also rejects a row past the end, which keeps at() below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatMessage &m = m_messages.at(index.row());
    switch (role) {
    case RoleRole:
        return m.role.value_or(QString());
    case TextRole:
        return m.textOrEmpty();
    case ImageKeyRole:
        // The picture itself never goes to QML: the image provider looks it up by this key.
        return m_imageKeys.value(index.row());
    case ViewModeRole:
        return m.viewMode.value_or(QString());
    case IsUserRole:
        return m.isUser();
    case HasImageRole:
        return m.hasImage();
    case IsMarkdownRole:
        return showsRendered(m);
    case ShownTextRole:
        return StoredTexts::shown(m.textOrEmpty());
    case EndedRole:
        return m.ended();
    case ReadableTextRole:
        return readableText(m);
    case VersionCountRole:
        return AnswerVersions::count(m);
    case ShownVersionRole:
        return AnswerVersions::shown(m);
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {
        { RoleRole, "role" },         { TextRole, "text" },
        { ImageKeyRole, "imageKey" },   { ViewModeRole, "viewMode" },
        { IsUserRole, "isUser" },     { HasImageRole, "hasImage" },
        { IsMarkdownRole, "isMarkdown" }, { ShownTextRole, "shownText" },
        { EndedRole, "ended" },       { ReadableTextRole, "readableText" },
        { VersionCountRole, "versionCount" }, { ShownVersionRole, "shownVersion" },
    };
}

bool MessageListModel::showsRendered(const ChatMessage &message)
{
    // A stored mode decides alone, even for a question or a picture; without one, only an answer
    // that has no picture is rendered.
    if (message.viewMode)
        return message.isMarkdown();
    return !message.isUser() && !message.hasImage();
}

QString MessageListModel::readableText(const ChatMessage &message)
{
    const QString shown = StoredTexts::shown(message.textOrEmpty());
    return showsRendered(message)
            ? MarkdownPlainText::fromMarkdown(shown, MarkdownPlainText::CodeBlocks::Announced)
            : shown;
}

void MessageListModel::append(ChatMessage message)
{
    // The new row's number is the old size. Its picture is registered before endInsertRows(),
    // after which the view may ask for the key.
    const int row = int(m_messages.size());
    beginInsertRows({}, row, row);
    m_messages.append(std::move(message));
    registerImage(row);
    endInsertRows();
    Q_EMIT countChanged();
}

void MessageListModel::reset(ChatMessages messages)
{
    beginResetModel();
    m_messages = std::move(messages);
    // Works from m_imageKeys, not the messages, so the old keys can still be released after the
    // list has been exchanged. It has to precede the loop, which uses the same row numbers for the
    // new keys.
    forgetImages();
    for (int row = 0; row < m_messages.size(); ++row)
        registerImage(row);
    endResetModel();
    Q_EMIT countChanged();
}

void MessageListModel::setViewMode(int row, const QString &viewMode)
{
    if (!isValidRow(row))
        return;
    m_messages[row].viewMode = viewMode;
    const QModelIndex idx = index(row);
    // Names only the roles that depend on the view mode; the stored text and the picture stay the
    // same.
    Q_EMIT dataChanged(idx, idx, { ViewModeRole, IsMarkdownRole, ReadableTextRole });
}

void MessageListModel::replace(int row, ChatMessage message)
{
    if (!isValidRow(row))
        return;
    // The old key goes even if the picture is unchanged; registerImage() then gives the row a new
    // one.
    if (const auto key = m_imageKeys.take(row); !key.isEmpty())
        MessageImages::remove(key);
    m_messages[row] = std::move(message);
    registerImage(row);
    const QModelIndex idx = index(row);
    // Without a list of roles, the view takes all of them as changed.
    Q_EMIT dataChanged(idx, idx);
}

bool MessageListModel::addVersion(int row, const ChatMessage &answer)
{
    if (!isValidRow(row))
        return false;
    // The version is added to a copy, so a refusal leaves the row untouched.
    ChatMessage message = m_messages.at(row);
    if (!AnswerVersions::add(message, answer))
        return false;
    replace(row, std::move(message));
    Q_EMIT versionAdded(row);
    return true;
}

int MessageListModel::addVersion(int first, int row, const ChatMessages &answer)
{
    // One message replacing one message changes just this row. shownBefore() must be 0, as
    // otherwise the version shown also covers rows above and has to be replaced as a range.
    if (first == row && answer.size() == 1 && isValidRow(row) && AnswerVersions::shownBefore(m_messages.at(row)) == 0)
        return addVersion(row, answer.first()) ? row : -1;
    ChatMessages messages = m_messages;
    const int last = AnswerVersions::addIn(messages, first, row, answer);
    if (last < 0)
        return -1;
    // With first 3, row 4 and a last of 5, two rows give way to three, messages 3 to 5 of the
    // copy.
    replaceRows(first, row - first + 1, messages.mid(first, last - first + 1));
    Q_EMIT versionAdded(last);
    return last;
}

bool MessageListModel::showVersion(int row, int index)
{
    if (!isValidRow(row))
        return false;
    ChatMessages messages = m_messages;
    // With two messages of the shown version before it, row 6 gives a first of 4. This is worked
    // out before showIn() changes the copy.
    const int first = row - AnswerVersions::shownBefore(m_messages.at(row));
    const int last = AnswerVersions::showIn(messages, row, index);
    if (last < 0)
        return false;
    replaceRows(first, row - first + 1, messages.mid(first, last - first + 1));
    return true;
}

bool MessageListModel::dropShownVersion(int row)
{
    if (!isValidRow(row))
        return false;
    ChatMessages messages = m_messages;
    const int first = row - AnswerVersions::shownBefore(m_messages.at(row));
    // As in showVersion(), the new last row can differ from row, because versions may differ in
    // length.
    const int last = AnswerVersions::dropShownIn(messages, row);
    if (last < 0)
        return false;
    replaceRows(first, row - first + 1, messages.mid(first, last - first + 1));
    return true;
}

void MessageListModel::replaceRows(int first, int count, const ChatMessages &rows)
{
    // The same number of rows: changed in place, so the view keeps its delegates.
    if (rows.size() == count) {
        // The row count stays the same on this path, so countChanged is not emitted.
        for (int i = 0; i < count; ++i)
            replace(first + i, rows.at(i));
        return;
    }
    // The picture keys go by row: those of the rows after the change move with them.
    const auto shiftKeys = [this](int from, int by) {
        // Filled as a new hash, since moving keys within the old one could overwrite a row not yet
        // moved.
        QHash<int, QString> keys;
        for (auto it = m_imageKeys.cbegin(); it != m_imageKeys.cend(); ++it)
            keys.insert(it.key() >= from ? it.key() + by : it.key(), it.value());
        m_imageKeys = std::move(keys);
    };
    if (count > 0) {
        beginRemoveRows({}, first, first + count - 1);
        // Released before the shift: with rows 2 to 4 going, a key left at row 3 would clash with
        // the one moving there from row 6.
        for (int row = first; row < first + count; ++row) {
            if (const auto key = m_imageKeys.take(row); !key.isEmpty())
                MessageImages::remove(key);
        }
        m_messages.remove(first, count);
        // Removing rows 2 to 4 moves a key from row 5 to 2; inserting one row at 2 then moves it
        // on to 3.
        shiftKeys(first + count, -count);
        endRemoveRows();
    }
    if (!rows.isEmpty()) {
        const int added = int(rows.size());
        beginInsertRows({}, first, first + added - 1);
        // Makes room first, or a new picture's key would overwrite that of a row further down.
        shiftKeys(first, added);
        for (int i = 0; i < added; ++i) {
            m_messages.insert(first + i, rows.at(i));
            registerImage(first + i);
        }
        endInsertRows();
    }
    Q_EMIT countChanged();
}

void MessageListModel::removeLast()
{
    if (m_messages.isEmpty())
        return;
    const int row = int(m_messages.size()) - 1;
    beginRemoveRows({}, row, row);
    // The key goes with its row, or the next message appended there could show this picture.
    if (const auto key = m_imageKeys.take(row); !key.isEmpty())
        MessageImages::remove(key);
    m_messages.removeLast();
    endRemoveRows();
    Q_EMIT countChanged();
}
