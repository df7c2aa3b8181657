#pragma once

#include "screens/sheets/backup_list_model.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <qcorotask.h>

class ChatScreenState;

// The chat header's export, import and restore actions: asks the file picker where to write or
// what to read, runs the job, reloads the session list when conversations changed, and tells
// the outcome through the chat screen's notice bar. It also does the imports a later
// "quillmate --import FILE" hands to this window.
class ExchangeState : public QObject
{
    Q_OBJECT
    /// The chat screen whose conversation is exported and whose notice bar tells the outcome.
    Q_PROPERTY(ChatScreenState *chatState READ chatState WRITE setChatState NOTIFY chatStateChanged)
    /// The backup copies for the restore sheet (filled by loadBackups()).
    Q_PROPERTY(BackupListModel *backups READ backups CONSTANT)
    /// True while an export, import or restore runs; the menu's actions wait meanwhile.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    /// The formats one conversation exports to, as offered: "md", "html", "json".
    Q_PROPERTY(QStringList formats READ formats CONSTANT)

public:
    explicit ExchangeState(QObject *parent = nullptr);

    ChatScreenState *chatState() const { return m_chatState; }
    void setChatState(ChatScreenState *state);
    BackupListModel *backups() const { return m_backups; }
    bool busy() const { return m_busy; }
    QStringList formats() const;

    /// Exports the conversation shown in `format` ("md", "html" or "json") to a file the user picks.
    Q_INVOKABLE void exportConversation(const QString &format);
    /// Exports every stored conversation to one archive file the user picks.
    Q_INVOKABLE void exportAll();
    /// Imports an archive file the user picks.
    Q_INVOKABLE void importConversations();
    /// Lists the backup copies (counts follow off the UI thread).
    Q_INVOKABLE void loadBackups();
    /// Restores the copy at `path` (after a snapshot of the present state).
    Q_INVOKABLE void restoreBackup(const QString &path);

    /// Imports the archive at `path` now (a file handed over by a later start).
    QCoro::Task<> importFile(QString path);

    QCoro::Task<> exportConversationFlow(QString format);
    QCoro::Task<> exportAllFlow();
    QCoro::Task<> importFlow();
    QCoro::Task<> restoreFlow(QString path);

Q_SIGNALS:
    void chatStateChanged();
    void busyChanged();
    /// A job ended with this text for the user (also shown in the notice bar when there is one).
    void finished(const QString &message);

private:
    void tell(const QString &message);
    void setBusy(bool busy);
    QCoro::Task<> reloadSessions(bool currentMayBeGone);
    void run(QCoro::Task<> task);

    QPointer<ChatScreenState> m_chatState;
    BackupListModel *m_backups = nullptr;
    bool m_busy = false;
};
