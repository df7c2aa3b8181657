/*
 * Holds a table of shortcuts that is filled once in the constructor and then only read. Views read
 * it row by row through data(), while sequences() finds a row by its action identifier, so both
 * draw on the same entries.
 */
#include "shortcut_list_model.h"

#include <QKeySequence>

ShortcutListModel::ShortcutListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    const auto row = [](const char *action, QStringList sequences, const QString &description) {
        return Row { QString::fromLatin1(action), std::move(sequences), description };
    };
    // tr() runs here, once, so the descriptions keep the language in effect at construction. A new
    // row needs at least one key sequence, because data() takes the first without a test, and an
    // identifier of its own, because sequences() stops at the first match.
    m_rows = {
        row("newChat", { QStringLiteral("Ctrl+N") }, tr("New conversation")),
        row("focusComposer", { QStringLiteral("Ctrl+L") }, tr("Write a message")),
        row("conversations", { QStringLiteral("Ctrl+Shift+S") }, tr("Show the conversations")),
        row("moveToFolder", { QStringLiteral("Ctrl+Shift+M") }, tr("Move the conversation to a folder")),
        row("search", { QStringLiteral("Ctrl+K") }, tr("Search conversations")),
        row("find", { QStringLiteral("Ctrl+F") }, tr("Find in conversation")),
        row("copyLastAnswer", { QStringLiteral("Ctrl+Shift+C") }, tr("Copy the last answer")),
        row("closeOrStop", { QStringLiteral("Esc") },
            tr("Close the open sheet, or stop the answer being written")),
        row("textLarger", { QStringLiteral("Ctrl+="), QStringLiteral("Ctrl++") }, tr("Larger text")),
        row("textSmaller", { QStringLiteral("Ctrl+-") }, tr("Smaller text")),
        row("textReset", { QStringLiteral("Ctrl+0") }, tr("Text at normal size")),
        row("settings", { QStringLiteral("Ctrl+,") }, tr("Settings")),
        row("shortcuts", { QStringLiteral("F1") }, tr("Keyboard shortcuts")),
    };
}

int ShortcutListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ShortcutListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case ActionRole:
        return r.action;
    case SequencesRole:
        return r.sequences;
    case Qt::DisplayRole:
    case KeysRole:
        // Only the main sequence is shown: "textLarger" has two and reads as the one with "=".
        // NativeText follows the platform, so macOS shows its own key symbols instead of "Ctrl".
        return QKeySequence(r.sequences.constFirst()).toString(QKeySequence::NativeText);
    case DescriptionRole:
        return r.description;
    default:
        return {};
    }
}

QHash<int, QByteArray> ShortcutListModel::roleNames() const
{
    // These names replace the base class's defaults, so QML delegates reach the display text as
    // "keys", not "display".
    return { { ActionRole, "action" },
             { SequencesRole, "sequences" },
             { KeysRole, "keys" },
             { DescriptionRole, "description" } };
}

QStringList ShortcutListModel::sequences(const QString &action) const
{
    for (const Row &r : m_rows) {
        // The comparison is exact and case-sensitive: "newchat" finds nothing and gives the empty
        // list.
        if (r.action == action)
            return r.sequences;
    }
    return {};
}
