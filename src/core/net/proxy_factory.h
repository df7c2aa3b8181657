#pragma once

#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QString>
#include <QUrl>

#include <optional>

// Which proxy a request goes through: none for this machine's own addresses (the service often
// runs on loopback), the --proxy one when set, else the system's settings as Qt reads them (on
// Linux http_proxy, https_proxy and no_proxy).
class ProxyFactory : public QNetworkProxyFactory
{
public:
    explicit ProxyFactory(std::optional<QNetworkProxy> configured);

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;

    /// localhost (and its subdomains), 127.0.0.0/8 and ::1. Decided on the name as written: a
    /// name that merely resolves to loopback goes through the proxy, as no_proxy handles it.
    static bool isLoopbackHost(const QString &host);
    /// The proxy of an http:// or socks5:// URL with its user and the given password; nullopt
    /// for an empty URL or another scheme.
    static std::optional<QNetworkProxy> fromUrl(const QUrl &url, const QString &password);
    /// Installs the factory for the whole program (every QNetworkAccessManager asks it).
    static void install(const QUrl &proxyUrl, const QString &password);
    /// The URL for a log line: user kept, password masked.
    static QString forLog(const QUrl &proxyUrl);

private:
    std::optional<QNetworkProxy> m_configured;
};
