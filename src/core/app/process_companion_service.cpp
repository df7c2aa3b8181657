/*
 * Runs the service as a child process and polls its TCP port until it accepts a connection.
 * startIfNeeded() first rules out another address, a child it already has and a port that answers,
 * and only then launches the program. m_process marks the child as owned, so stopIfStarted()
 * leaves a service that was already running alone. The waits while starting are coroutine sleeps:
 * the event loop keeps turning, and stopIfStarted() may run between two polls.
 */
#include "process_companion_service.h"

#include "base/logging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpSocket>

#include <QCoroTimer>

#include <chrono>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

using namespace std::chrono_literals;

namespace {
constexpr auto kProgramName = "quillmate-service";

bool sameAddress(const QUrl &a, const QUrl &b)
{
    // A missing port counts as 80, so a URL without one equals the same URL with :80. Hosts are
    // compared as text, not resolved, and the path plays no part.
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(80) == b.port(80);
}
} // namespace

ProcessCompanionService::ProcessCompanionService(QUrl defaultUrl, QString program, QString logFile, QObject *parent)
    : QObject(parent), m_defaultUrl(std::move(defaultUrl)), m_program(std::move(program)), m_logFile(std::move(logFile))
{
}

ProcessCompanionService::~ProcessCompanionService()
{
    // QObject would delete the child too, but QProcess's destructor kills it without the chance to
    // end by itself that terminate() gives.
    stopIfStarted();
}

QString ProcessCompanionService::findInstalledProgram()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kProgramName));
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QLatin1String(kProgramName));
}

QString ProcessCompanionService::defaultLogFile()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quillmate-service/service.log");
}

QCoro::Task<bool> ProcessCompanionService::answers() const
{
    QTcpSocket socket;
    socket.connectToHost(m_defaultUrl.host(), static_cast<quint16>(m_defaultUrl.port(80)));
    // A refused connection on loopback is told at once; the deadline only covers a host that
    // swallows the connection attempt.
    const QDeadlineTimer deadline(1000);
    // connectToHost() leaves the unconnected state at once, so meeting that state here means the
    // attempt has failed.
    while (socket.state() != QAbstractSocket::ConnectedState
           && socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
        co_await QCoro::sleepFor(10ms);
    co_return socket.state() == QAbstractSocket::ConnectedState;
}

QCoro::Task<CompanionService::Outcome> ProcessCompanionService::startIfNeeded(QUrl baseUrl)
{
    if (!sameAddress(baseUrl, m_defaultUrl))
        co_return Outcome::OtherAddress;
    if (m_process)
        co_return Outcome::Started;
    if (co_await answers())
        co_return Outcome::AlreadyAnswering;
    if (m_program.isEmpty()) {
        qCWarning(lcApp) << "nothing answers at" << m_defaultUrl.toString()
                         << "and quillmate-service is not installed";
        co_return Outcome::NotInstalled;
    }

    // This guarded pointer turns null when stopIfStarted() deletes the process during a wait; the
    // loop tests it before each use.
    QPointer<QProcess> process = new QProcess(this);
    m_process = process;
    // QProcess creates the log file but not its folder, so the folder has to exist before the
    // start.
    if (!m_logFile.isEmpty() && QDir().mkpath(QFileInfo(m_logFile).absolutePath())) {
        process->setStandardOutputFile(m_logFile, QIODevice::Append);
        process->setStandardErrorFile(m_logFile, QIODevice::Append);
    } else {
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
    }
#ifdef Q_OS_LINUX
    // Ends with Quillmate even when Quillmate is killed and cannot stop it.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    process->start(m_program, { QStringLiteral("--host"), m_defaultUrl.host(), QStringLiteral("--port"),
                                QString::number(m_defaultUrl.port(80)) });
    qCInfo(lcApp) << "starting" << m_program << "on" << m_defaultUrl.toString();

    const QDeadlineTimer deadline(m_readyTimeoutMs);
    while (!deadline.hasExpired()) {
        // A program that cannot be launched or exits early ends the wait at once instead of using
        // up the timeout.
        if (!process || process->state() == QProcess::NotRunning)
            break;
        // Running only says that the process exists; the port opens later, so the connection test
        // decides.
        if (process->state() == QProcess::Running && co_await answers())
            co_return Outcome::Started;
        co_await QCoro::sleepFor(50ms);
    }
    qCWarning(lcApp) << "quillmate-service did not start; see" << m_logFile;
    // Ends a child that runs but never answered and clears m_process, so a later call can try
    // again.
    stopIfStarted();
    co_return Outcome::DidNotStart;
}

void ProcessCompanionService::stopIfStarted()
{
    if (!m_process)
        return;
    QProcess *process = m_process;
    // Cleared before the waits, which can emit the process's signals: a nested call then finds
    // nothing left to stop.
    m_process = nullptr;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        // At exit: the service ends its requests and closes its store within moments.
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(1000);
        }
    }
    delete process;
}
