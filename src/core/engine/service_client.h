#pragma once

#include "net/http.h"

#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <exception>

// The service back end as the generators use it, for one signed-in key: keyed addresses, JSON
// posts, and failure texts with the key masked.
class ServiceClient
{
public:
    explicit ServiceClient(QString apiKey) : m_apiKey(std::move(apiKey)) { }

    const QString &apiKey() const { return m_apiKey; }
    /// base address + path + "?vantorkey=" + the key (percent-encoded).
    QUrl keyedUrl(const QString &path) const;
    /// POSTs the compact JSON text of `body` to the keyed address of `path`.
    QCoro::Task<HttpReply> postJson(QString path, nlohmann::ordered_json body) const;
    /// The description of a caught failure with this key and the service keys masked.
    QString describe(const std::exception &error) const;

private:
    QString m_apiKey;
};
