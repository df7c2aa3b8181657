/*
 * Starts a tinyproxy process on a loopback port, with its configuration and log file in the
 * object's own folder. Starting means picking a port, writing the configuration, launching the
 * program and then connecting until it accepts; the destructor ends the process.
 */
#include "tiny_proxy.h"

#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

TinyProxy::~TinyProxy()
{
    // Asks the process to end first and kills it only after three seconds, then waits again so
    // that it is gone before the members are destroyed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool TinyProxy::start(const QString &user, const QString &password, QString *error)
{
    // Stores the reason if the caller gave a place for it and returns false, so each failing step
    // can leave in one statement.
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
    if (program.isEmpty())
        return fail(QStringLiteral("tinyproxy is not installed (scripts/install-deps.sh installs it)"));
    {
        // A port free a moment ago; tinyproxy takes it right after.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return fail(probe.errorString());
        m_port = probe.serverPort();
    }
    QByteArray config = "Port " + QByteArray::number(m_port) + "\n"
        "Listen 127.0.0.1\n"
        "Timeout 30\n"
        "MaxClients 20\n"
        "Allow 127.0.0.1\n"
        "LogLevel Info\n"
        "LogFile \"" + m_dir.filePath(QStringLiteral("tinyproxy.log")).toUtf8() + "\"\n";
    // With an empty user no BasicAuth line is written, and the proxy then asks for no login.
    if (!user.isEmpty())
        config += "BasicAuth " + user.toUtf8() + " " + password.toUtf8() + "\n";
    QFile file(m_dir.filePath(QStringLiteral("tinyproxy.conf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
        return fail(file.errorString());
    file.close();

    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // The -d option keeps tinyproxy in the foreground, so m_process stays tied to the running
    // proxy and its state can be checked below.
    m_process.start(program, { QStringLiteral("-d"), QStringLiteral("-c"), file.fileName() });
    if (!m_process.waitForStarted(5000))
        return fail(m_process.errorString());
    // A started process may not be listening yet, so up to 100 connections are tried. Each takes
    // at most about 100 ms plus a 50 ms pause, roughly 15 seconds in total.
    for (int i = 0; i < 100; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
        if (socket.waitForConnected(100))
            return true;
        // If the process has already ended, waiting longer is pointless; its merged output becomes
        // the error text.
        if (m_process.state() == QProcess::NotRunning)
            return fail(QStringLiteral("tinyproxy ended: ") + QString::fromUtf8(m_process.readAll()));
        QThread::msleep(50);
    }
    return fail(QStringLiteral("tinyproxy did not listen on port %1").arg(m_port));
}

QByteArray TinyProxy::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("tinyproxy.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
