#include "session_ids.h"

#include "conversation/session_trash.h"
#include "storage/chat_storage.h"
#include "storage/preference_store.h"

#include <chrono>

namespace {
SessionIds::MicrosClock &clockSeam()
{
    static SessionIds::MicrosClock c;
    return c;
}

// Handed out by this run, stored or not yet: a new session is saved only with its first message.
QSet<QString> &issued()
{
    static QSet<QString> ids;
    return ids;
}

qint64 nowMicros()
{
    if (clockSeam())
        return clockSeam()();
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}
} // namespace

QString SessionIds::fromClock()
{
    const qint64 micros = nowMicros();
    // Floor division, so a clock before the epoch still drops the last three digits correctly.
    const qint64 millis = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    return QString::number(millis);
}

bool SessionIds::isTaken(const QString &id)
{
    if (issued().contains(id))
        return true;
    // While the file is still read at start the clock's number goes unchecked: the chat screen
    // checks the session it began with once the file is there (isStored()).
    if (PreferenceStore::instance()->isLoadingInBackground())
        return false;
    return isStored(id);
}

bool SessionIds::isStored(const QString &id)
{
    PreferenceStore *store = PreferenceStore::instance();
    return store->stringListContains(QString::fromLatin1(ChatStorage::kAllSessions), id)
        || store->containsKey(ChatStorage::documentKey(id)) || store->containsKey(SessionTrash::documentKey(id));
}

QString SessionIds::next(const QSet<QString> &alsoTaken)
{
    qint64 number = fromClock().toLongLong();
    // Numbers below the clock's cannot come from it again (short of the clock going back, when
    // the store's lists still guard the stored ones): only the recent ones need remembering.
    issued().removeIf([number](const QString &id) { return id.toLongLong() < number; });
    QString id = QString::number(number);
    while (alsoTaken.contains(id) || isTaken(id))
        id = QString::number(++number);
    issued().insert(id);
    return id;
}

void SessionIds::setClock(MicrosClock c)
{
    clockSeam() = std::move(c);
}

void SessionIds::forgetIssued()
{
    issued().clear();
}
