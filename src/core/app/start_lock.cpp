/*
 * Wraps a lock file named after the deep-link server, with a blocking and a coroutine way to take
 * it.
 */
#include "start_lock.h"

#include "platform/local_deep_link_source.h"

#include <QTimer>

#include <qcorotimer.h>

StartLock::StartLock() : StartLock(defaultFileName()) { }

StartLock::StartLock(const QString &fileName) : m_file(fileName)
{
    // Zero switches off expiry by age, so a lock held for long is not taken over.
    m_file.setStaleLockTime(0);
}

QString StartLock::defaultFileName()
{
    return LocalDeepLinkSource::defaultServerName() + QStringLiteral(".lock");
}

bool StartLock::tryLock(int timeoutMs)
{
    return m_file.tryLock(timeoutMs);
}

QCoro::Task<> StartLock::lock()
{
    // Tries every 100 ms without blocking, so the event loop runs on.
    while (!m_file.tryLock(0)) {
        QTimer tick;
        tick.setSingleShot(true);
        tick.start(100);
        co_await tick;
    }
}

void StartLock::unlock()
{
    m_file.unlock();
}
