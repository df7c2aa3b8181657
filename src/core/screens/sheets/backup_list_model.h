#pragma once

#include "storage/backups.h"

#include <QAbstractListModel>

// The backup copies for the restore sheet, newest first. The conversation count of each copy is
// read off the UI thread after the list is shown (-1 until then, or for a copy that cannot be read).
class BackupListModel : public QAbstractListModel
{
    Q_OBJECT
    /// True while the counts are being read.
    Q_PROPERTY(bool counting READ counting NOTIFY countingChanged)
public:
    enum Role {
        PathRole = Qt::UserRole + 1, ///< the copy's file
        DateRole,                    ///< when it was made, as the user reads dates
        KindRole,                    ///< "daily", or what it was made before ("clear", "import", ...)
        ConversationsRole,           ///< how many conversations it holds (-1: not known)
        KindLabelRole,               ///< what "kind" means, for people, in the window's language
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool counting() const { return m_counting; }
    /// The label of a copy's kind ("Before a conversation was deleted", ...); an unknown kind
    /// (from a newer build) reads as a plain "Backup".
    static QString kindLabel(const QString &kind);
    /// Shows `entries` and starts counting their conversations on a worker thread.
    void reset(const QList<Backups::Entry> &entries);

Q_SIGNALS:
    void countingChanged();
    /// Every count has been read.
    void countsReady();

private:
    struct Row
    {
        Backups::Entry entry;
        int conversations = -1;
    };
    QList<Row> m_rows;
    bool m_counting = false;
    quint64 m_generation = 0; // counts of an older list are dropped
};
