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
    /// `stop`, when given, stops every request made through this client.
    explicit ServiceClient(QString apiKey, RequestStopHandle stop = nullptr)
        : m_apiKey(std::move(apiKey)), m_stop(std::move(stop))
    {
    }

    const QString &apiKey() const { return m_apiKey; }
    /// base address + path + "?vantorkey=" + the key (percent-encoded).
    QUrl keyedUrl(const QString &path) const;
    /// Request options with this client's stop handle and the given body cap.
    Http::Options options(qint64 maxBodyBytes = Http::kDefaultMaxBodyBytes) const;
    /// POSTs the compact JSON text of `body` to the keyed address of `path`.
    QCoro::Task<HttpReply> postJson(QString path, nlohmann::ordered_json body) const;
    /// The description of a caught failure with this key and the service keys masked.
    QString describe(const std::exception &error) const;

private:
    QString m_apiKey;
    RequestStopHandle m_stop;
};
