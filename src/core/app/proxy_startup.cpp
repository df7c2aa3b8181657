/*
 * Completes the current settings with the proxy password and then installs the proxy factory from
 * them. readPasswordFrom() has to come before install(), which asks the keyring only while the
 * password is still empty.
 */
#include "proxy_startup.h"

#include "base/logging.h"
#include "net/proxy_factory.h"
#include "platform/credential_store.h"
#include "settings/settings.h"

#include <string>

namespace {
void setPassword(const QString &password)
{
    Settings settings = Settings::current();
    settings.proxyPassword = password;
    Settings::setCurrent(settings); // known to KeyMask from now on
}
} // namespace

bool ProxyStartup::readPasswordFrom(std::FILE *input)
{
    std::string line;
    for (int c = std::fgetc(input); c != EOF && c != '\n'; c = std::fgetc(input))
        line.push_back(static_cast<char>(c));
    // Accepts Windows line ends: "abc\r\n" gives "abc", and a line holding only "\r" counts as
    // empty.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty())
        return false;
    setPassword(QString::fromStdString(line));
    return true;
}

QCoro::Task<> ProxyStartup::install()
{
    const Settings &settings = Settings::current();
    if (!settings.proxyUrl.userName().isEmpty() && settings.proxyPassword.isEmpty()) {
        try {
            const std::optional<QString> stored =
                co_await CredentialStore::instance()->read(QString::fromLatin1(kPasswordKey));
            if (stored)
                setPassword(*stored);
            else
                qCWarning(lcNet) << "the proxy names a user but the keyring holds no" << kPasswordKey;
        } catch (const std::exception &e) {
            qCWarning(lcNet) << "cannot read the proxy password from the keyring:" << e.what();
        }
    }
    // The settings are fetched again because setPassword() may have replaced them since the check
    // above.
    ProxyFactory::install(Settings::current().proxyUrl, Settings::current().proxyPassword);
}
