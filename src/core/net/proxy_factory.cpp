/*
 * Answers Qt's question of which proxy a request takes, trying loopback first, then the configured
 * proxy, then the system's settings. At startup or on a settings change, install() parses the URL
 * with fromUrl() and hands Qt a new factory that holds the result. From then on Qt calls
 * queryProxy() for its requests, and the held proxy does not change; another choice needs another
 * install().
 */
#include "proxy_factory.h"

#include "base/key_mask.h"
#include "base/logging.h"

#include <QHostAddress>

ProxyFactory::ProxyFactory(std::optional<QNetworkProxy> configured)
    : m_configured(std::move(configured))
{
}

QList<QNetworkProxy> ProxyFactory::queryProxy(const QNetworkProxyQuery &query)
{
    if (isLoopbackHost(query.peerHostName()))
        return { QNetworkProxy(QNetworkProxy::NoProxy) };
    if (m_configured)
        return { *m_configured };
    // What QNetworkProxyFactory::setUseSystemConfiguration(true) would install; asked here so
    // that loopback still bypasses a proxy the environment names.
    return systemProxyForQuery(query);
}

bool ProxyFactory::isLoopbackHost(const QString &host)
{
    // Works on a normalized copy: "LOCALHOST." becomes "localhost", and "[::1]" becomes "::1",
    // since QHostAddress does not parse the brackets.
    QString name = host.toLower();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        return true;
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    // A host name that is not an address literal gives a null address here, with no DNS lookup.
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}

std::optional<QNetworkProxy> ProxyFactory::fromUrl(const QUrl &url, const QString &password)
{
    const QString scheme = url.scheme().toLower();
    QNetworkProxy::ProxyType type;
    if (scheme == QLatin1String("http"))
        type = QNetworkProxy::HttpProxy;
    else if (scheme == QLatin1String("socks5"))
        type = QNetworkProxy::Socks5Proxy;
    else
        return std::nullopt;
    QNetworkProxy proxy(type, url.host(), static_cast<quint16>(url.port()));
    // Names the server resolves (SOCKS5 can carry the name; an HTTP proxy always does).
    proxy.setCapabilities(proxy.capabilities() | QNetworkProxy::HostNameLookupCapability);
    // Only the password parameter is used; one written inside the URL is not read. The user is
    // decoded, so "a%40b" logs in as "a@b".
    if (!url.userName().isEmpty()) {
        proxy.setUser(url.userName(QUrl::FullyDecoded));
        proxy.setPassword(password);
    }
    return proxy;
}

void ProxyFactory::install(const QUrl &proxyUrl, const QString &password)
{
    std::optional<QNetworkProxy> configured = fromUrl(proxyUrl, password);
    if (configured)
        qCInfo(lcNet) << "requests go through the proxy" << forLog(proxyUrl);
    else
        qCDebug(lcNet) << "requests follow the system's proxy settings";
    // Qt takes ownership of the factory and deletes the one set before.
    QNetworkProxyFactory::setApplicationProxyFactory(new ProxyFactory(std::move(configured)));
}

QString ProxyFactory::forLog(const QUrl &proxyUrl)
{
    QUrl shown = proxyUrl;
    if (!shown.password().isEmpty())
        shown.setPassword(QString::fromLatin1(KeyMask::kMask));
    return shown.toString();
}
