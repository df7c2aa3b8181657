/*
 * Opens URLs through the desktop and tells beforehand whether a handler for them exists. launch()
 * does not consult canLaunch(), so callers who want the check make it themselves. On Linux and
 * FreeBSD the check looks for the xdg tools; elsewhere a valid URL with a scheme is enough.
 */
#include "desktop_url_launcher.h"

#include <QCoroProcess>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

QCoro::Task<bool> DesktopUrlLauncher::launch(QUrl url)
{
    // xdg-open is started detached by Qt, so this answers at once.
    co_return QDesktopServices::openUrl(url);
}

QCoro::Task<bool> DesktopUrlLauncher::canLaunch(QUrl url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        co_return false;
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        co_return false;
    const QString scheme = url.scheme();
    static const QStringList kAlwaysHandled = { QStringLiteral("http"), QStringLiteral("https"),
                                                QStringLiteral("file"), QStringLiteral("mailto") };
    // Answered without starting a process; QUrl gives the scheme in lower case, so "HTTP:" matches
    // too.
    if (kAlwaysHandled.contains(scheme))
        co_return true;
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        co_return false;
    QProcess process;
    // The wrapper lets the waits below suspend this coroutine instead of blocking the event loop.
    auto run = qCoro(process);
    const QStringList arguments = { QStringLiteral("query"), QStringLiteral("default"),
                                    QStringLiteral("x-scheme-handler/") + scheme };
    co_await run.start(xdgMime, arguments);
    co_await run.waitForFinished(3000);
    // A clean exit is not enough: xdg-mime prints the handler's name, so empty output means none
    // is registered.
    co_return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
        && !process.readAllStandardOutput().trimmed().isEmpty();
#else
    co_return true;
#endif
}
