#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real tinyproxy on a free loopback port, started by the test and stopped with it; with
// BasicAuth when a user is given. Its log goes to a file in its own temporary folder.
class TinyProxy
{
public:
    TinyProxy() = default;
    ~TinyProxy();
    /// Starts it and waits until it accepts connections; false (with `error`) when it cannot.
    bool start(const QString &user = {}, const QString &password = {}, QString *error = nullptr);
    int port() const { return m_port; }
    /// What the proxy logged so far (requests it forwarded, refusals).
    QByteArray log() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
