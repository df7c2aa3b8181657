/*
 * Keeps the pictures in one process-wide table behind a mutex, so that any thread can look one up
 * by its key.
 */
#include "message_images.h"

#include <QHash>
#include <QMutex>

namespace {
struct Registry
{
    QMutex mutex;
    QHash<QString, QByteArray> pictures;
    quint64 nextKey = 1;
};

// Built on first use; the language makes that initialisation thread-safe.
Registry &registry()
{
    static Registry r;
    return r;
}
} // namespace

QString MessageImages::add(const QByteArray &base64)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    // Keys are never reused: a key the view still holds never shows another picture.
    const QString key = QString::number(r.nextKey++);
    r.pictures.insert(key, base64);
    return key;
}

void MessageImages::remove(const QString &key)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.pictures.remove(key);
}

std::optional<QByteArray> MessageImages::find(const QString &key)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    const auto it = r.pictures.constFind(key);
    if (it == r.pictures.cend())
        return std::nullopt;
    // The returned array shares the stored bytes and keeps them alive if the key is removed once
    // the lock is released.
    return *it;
}

int MessageImages::count()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return int(r.pictures.size());
}
