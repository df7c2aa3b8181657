#include "preference_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

// Minimal synchronous version; the atomic, off-thread, coalesced writer replaces it.
class PreferenceStore::Private
{
public:
    QString path;
    bool loaded = false;
    nlohmann::ordered_json values = nlohmann::ordered_json::object(); // keys without prefix
    QString setAside;

    void load()
    {
        if (loaded)
            return;
        loaded = true;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return;
        auto doc = nlohmann::ordered_json::parse(f.readAll().toStdString(), nullptr, false);
        if (!doc.is_object())
            return;
        const std::string prefix = kKeyPrefix;
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (it.key().rfind(prefix, 0) == 0)
                values[it.key().substr(prefix.size())] = it.value();
        }
    }
    void save()
    {
        nlohmann::ordered_json doc = nlohmann::ordered_json::object();
        for (auto it = values.begin(); it != values.end(); ++it)
            doc[std::string(kKeyPrefix) + it.key()] = it.value();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QByteArray::fromStdString(doc.dump()));
    }
};

namespace {
PreferenceStore *&slot()
{
    static PreferenceStore *store = nullptr;
    return store;
}
} // namespace

PreferenceStore *PreferenceStore::instance()
{
    if (!slot()) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        slot() = new PreferenceStore(dir + QLatin1Char('/') + QLatin1String(kFileName));
    }
    return slot();
}

void PreferenceStore::setInstance(PreferenceStore *store)
{
    slot() = store;
}

PreferenceStore::PreferenceStore(QString filePath, QObject *parent) : QObject(parent), d(new Private)
{
    d->path = std::move(filePath);
}

PreferenceStore::~PreferenceStore()
{
    delete d;
}

QString PreferenceStore::filePath() const
{
    return d->path;
}

std::optional<QString> PreferenceStore::getString(const QString &key)
{
    d->load();
    auto it = d->values.find(key.toStdString());
    if (it == d->values.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<QStringList> PreferenceStore::getStringList(const QString &key)
{
    d->load();
    auto it = d->values.find(key.toStdString());
    if (it == d->values.end() || !it->is_array())
        return std::nullopt;
    QStringList out;
    for (const auto &v : *it) {
        if (v.is_string())
            out.append(QString::fromStdString(v.get<std::string>()));
    }
    return out;
}

std::optional<qint64> PreferenceStore::getInt(const QString &key)
{
    d->load();
    auto it = d->values.find(key.toStdString());
    if (it == d->values.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

std::optional<bool> PreferenceStore::getBool(const QString &key)
{
    d->load();
    auto it = d->values.find(key.toStdString());
    if (it == d->values.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

bool PreferenceStore::containsKey(const QString &key)
{
    d->load();
    return d->values.contains(key.toStdString());
}

void PreferenceStore::setString(const QString &key, const QString &value)
{
    d->load();
    d->values[key.toStdString()] = value.toStdString();
    d->save();
}

void PreferenceStore::setStringList(const QString &key, const QStringList &value)
{
    d->load();
    auto arr = nlohmann::ordered_json::array();
    for (const QString &s : value)
        arr.push_back(s.toStdString());
    d->values[key.toStdString()] = arr;
    d->save();
}

void PreferenceStore::setInt(const QString &key, qint64 value)
{
    d->load();
    d->values[key.toStdString()] = value;
    d->save();
}

void PreferenceStore::setBool(const QString &key, bool value)
{
    d->load();
    d->values[key.toStdString()] = value;
    d->save();
}

void PreferenceStore::remove(const QString &key)
{
    d->load();
    d->values.erase(key.toStdString());
    d->save();
}

void PreferenceStore::flush() { }

QString PreferenceStore::setAsidePath() const
{
    return d->setAside;
}
