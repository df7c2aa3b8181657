#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QStringList>

// The stored sessions for the drawer, in the store's order, with their titles. A title given in
// this run (the first user text, an opened session) is known; any other is read from the store
// when a row first shows it ("New Chat" meanwhile) and kept until the next refresh.
class SessionListModel : public QAbstractListModel
{
    Q_OBJECT
    /// Number of stored sessions.
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    /// The stored session identifiers, in the store's order.
    Q_PROPERTY(QStringList ids READ ids NOTIFY countChanged)
public:
    enum Role {
        SessionIdRole = Qt::UserRole + 1, ///< the session identifier
        TitleRole,                        ///< its title ("New Chat" until the stored one is read)
    };
    Q_ENUM(Role)

    static constexpr const char *kUntitled = "New Chat";

    explicit SessionListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QStringList ids() const { return m_ids; }
    void setIds(const QStringList &ids);

    /// True when this run gave the session a title.
    bool hasKnownTitle(const QString &id) const { return m_known.contains(id); }
    /// The title this run gave the session ("" when none).
    QString knownTitle(const QString &id) const { return m_known.value(id); }
    void setKnownTitle(const QString &id, const QString &title);

    /// Stored titles are read again the next time a row shows them (the drawer opens).
    Q_INVOKABLE void refreshTitles();

Q_SIGNALS:
    void countChanged();

private:
    void readStoredTitle(const QString &id) const;
    void titleChanged(const QString &id);

    QStringList m_ids;
    QHash<QString, QString> m_known;
    // Filled lazily from data(), which is const.
    mutable QHash<QString, QString> m_stored;
    mutable QSet<QString> m_reading;
};
