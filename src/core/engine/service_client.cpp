/*
 * Ties one key and one optional stop handle to the requests made with them, so that callers hand
 * over just a path and a body and get failure texts masked with the same key.
 */
#include "service_client.h"

#include "engine/service_call.h"

QUrl ServiceClient::keyedUrl(const QString &path) const
{
    return ServiceCall::keyedUrl(path, m_apiKey);
}

Http::Options ServiceClient::options(qint64 maxBodyBytes) const
{
    Http::Options options;
    options.maxBodyBytes = maxBodyBytes;
    options.stop = m_stop;
    return options;
}

QCoro::Task<HttpReply> ServiceClient::postJson(QString path, nlohmann::ordered_json body) const
{
    // Copied before the first wait: the client may be a temporary of the caller.
    const QUrl url = keyedUrl(path);
    const Http::Options requestOptions = options();
    // dump() throws on text that is not valid UTF-8. Inside a coroutine that failure reaches the
    // caller when the task is awaited.
    co_return co_await Http::post(url, QByteArray::fromStdString(body.dump()),
                                  ServiceCall::kJsonContentType, requestOptions);
}

QString ServiceClient::describe(const std::exception &error) const
{
    return ServiceCall::describe(error, m_apiKey);
}
