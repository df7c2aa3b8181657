#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The chat screen's keyboard shortcuts: the shortcut items bind their keys from here and the
// shortcuts sheet lists it, so the two cannot disagree.
class ShortcutListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        ActionRole = Qt::UserRole + 1, ///< what the shortcut does, as an identifier ("newChat")
        SequencesRole,                 ///< the key sequences that trigger it, first is the main one
        KeysRole,                      ///< the main key sequence as the user reads it ("Ctrl+N")
        DescriptionRole,               ///< what the shortcut does, in words
    };
    Q_ENUM(Role)

    explicit ShortcutListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The key sequences of `action` ([] when there is no such action).
    Q_INVOKABLE QStringList sequences(const QString &action) const;

private:
    struct Row
    {
        QString action;
        QStringList sequences;
        QString description;
    };
    QList<Row> m_rows;
};
