#pragma once

#include <QLockFile>
#include <QString>

#include <qcorotask.h>

// The store has one writer: the window, or a command that writes it (--ask, --import) while no
// window runs. Every start of the window and every such command takes this lock (a file beside
// the window's socket) before deciding who writes; a command keeps it for as long as it writes,
// a window until it listens for the commands that come after it.
//
// QLockFile takes a lock file older than 30 s for stale by default. Where the file system keeps
// no native lock on it for its holder (Linux's flock does), that would let a window in beside a
// long answer: here a lock is stale only when its holder has died.
class StartLock
{
public:
    StartLock();
    explicit StartLock(const QString &fileName);

    /// The lock of this user: beside the window's socket, in the private runtime folder.
    static QString defaultFileName();

    /// Tries for up to `timeoutMs`, blocking; true once held.
    bool tryLock(int timeoutMs);
    /// Waits until the lock is held, looking every tenth of a second from the event loop: the
    /// thread goes on with its other work meanwhile.
    QCoro::Task<> lock();
    void unlock();
    bool isLocked() const { return m_file.isLocked(); }

private:
    QLockFile m_file;
};
