#pragma once

#include "app/companion_service.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

// Runs quillmate-service as a child process on the default local address.
class ProcessCompanionService : public QObject, public CompanionService
{
    Q_OBJECT
public:
    /// `defaultUrl`: the address the service is started for; `program`: its path (empty when it
    /// is not installed); `logFile`: where its output goes (empty: discarded).
    ProcessCompanionService(QUrl defaultUrl, QString program, QString logFile, QObject *parent = nullptr);
    ~ProcessCompanionService() override;

    /// quillmate-service beside this program, else on PATH; empty when neither has it.
    static QString findInstalledProgram();
    /// $XDG_STATE_HOME/quillmate-service/service.log, where scripts/run.sh logs it too.
    static QString defaultLogFile();

    QCoro::Task<Outcome> startIfNeeded(QUrl baseUrl) override;
    void stopIfStarted() override;

    /// How long a started service has to answer.
    void setReadyTimeout(int ms) { m_readyTimeoutMs = ms; }

private:
    QCoro::Task<bool> answers() const;

    QUrl m_defaultUrl;
    QString m_program;
    QString m_logFile;
    int m_readyTimeoutMs = 10000;
    QPointer<QProcess> m_process;
};
