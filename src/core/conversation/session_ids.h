#pragma once

#include <QSet>
#include <QString>

#include <functional>

// Session identifiers: the decimal milliseconds since the epoch at the moment a session begins
// (the microsecond clock floor-divided by 1000). Two sessions begun within one millisecond (an
// import, the command line, a quick double "new chat") would share the clock's number, so the
// next free number is taken when it is in use: listed in "all_sessions", stored as a document,
// in the trash, or handed out earlier by this process.
class SessionIds
{
public:
    /// Microseconds since the Unix epoch.
    using MicrosClock = std::function<qint64()>;

    /// A fresh identifier, also not in `alsoTaken` (identifiers an import is about to store).
    static QString next(const QSet<QString> &alsoTaken = {});
    /// The clock's identifier as it is, taken or not (floor of µs / 1000).
    static QString fromClock();
    /// True when `id` is stored, listed, in the trash or handed out by this process already.
    static bool isTaken(const QString &id);
    /// True when the store lists `id`, holds its document or has it in the trash.
    static bool isStored(const QString &id);

    /// Test seam: a frozen or scripted clock; empty restores the system clock.
    static void setClock(MicrosClock clock);
    /// Test seam: forgets the identifiers handed out so far in this process.
    static void forgetIssued();
};
