#pragma once

#include <QString>

#include <qcorotask.h>

// The weather and news service keys (and the proxy's password) the user entered in the program. They live only in the
// credential store; at start they fill the settings that no option, environment variable or
// quillmate.conf line gave.
namespace ServiceKeys {
/// The credential store's entry of the proxy's password.
inline constexpr const char *kProxyPasswordEntry = "quillmate_proxy_password";

/// The credential store's names of the keys, by setting ("weather-key", "news-key",
/// "proxy-password").
QString storeNameOf(const QString &setting);

/// Fills the weather and news keys of Settings::current() that have no other origin from the
/// store. A store that cannot be read leaves them as they are (logged, without the keys).
QCoro::Task<> loadStored();
/// Keeps `value` as the key of `setting` (an empty value removes it) and puts it in force.
/// Throws CredentialStoreError when the store refuses.
QCoro::Task<> store(QString setting, QString value);
} // namespace ServiceKeys
