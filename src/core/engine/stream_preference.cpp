/*
 * Decides whether to ask for a streamed answer and remembers which service addresses offer one.
 * learnFrom keeps the list in the preference store, and wanted consults it when the setting is
 * "auto".
 */
#include "stream_preference.h"

#include "settings/settings.h"
#include "storage/preference_store.h"

namespace {
QString serviceAddress()
{
    return Settings::current().serviceAddress(QString());
}
} // namespace

bool StreamPreference::wanted()
{
    const QString &mode = Settings::current().streamAnswers;
    if (mode == QLatin1String("on"))
        return true;
    // A value other than "on" and "auto" counts as off, a misspelt one included.
    if (mode != QLatin1String("auto"))
        return false;
    return PreferenceStore::instance()->stringListContains(QString::fromLatin1(kStoreKey), serviceAddress());
}

void StreamPreference::learnFrom(const HttpReply &reply)
{
    const bool offers = reply.header(kOfferHeader).trimmed() == "1";
    PreferenceStore *store = PreferenceStore::instance();
    const QString key = QString::fromLatin1(kStoreKey);
    // The address comes from the settings, not from the reply, so call this while they still name
    // the service that answered.
    const QString address = serviceAddress();
    QStringList services = store->getStringList(key).value_or(QStringList());
    // A service that stops offering (another one now answers at that address) is forgotten.
    if (offers == services.contains(address))
        return;
    if (offers)
        services.append(address);
    else
        services.removeAll(address);
    // An empty list is not stored; its key is removed.
    if (services.isEmpty())
        store->remove(key);
    else
        store->setStringList(key, services);
}
