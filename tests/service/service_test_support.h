#pragma once

#include "service_server.h"

#include <QTemporaryDir>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>

// A quillmate-service running in-process on a free port of `host` with a fresh data folder.
class ServiceUnderTest
{
public:
    explicit ServiceUnderTest(ServiceConfig config = {}, const std::string &host = "127.0.0.1");
    ~ServiceUnderTest();

    ServiceServer &server() { return *m_server; }
    std::string baseUrl() const;
    int port() const { return m_server->port(); }
    // A key issued the way the registration page issues one.
    std::string issueKey();
    std::unique_ptr<httplib::Client> client() const;
    std::string dataDir() const { return m_dir.path().toStdString(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ServiceServer> m_server;
};

// Raw TCP on loopback, for requests httplib's client would tidy up and connections held idle.
namespace RawHttp {
/// A connected socket (-1 on failure); reads give up after timeoutMs.
int connectLoopback(int port, int timeoutMs = 15000);
/// Sends `request` as it is and reads the answer until the server closes (send Connection: close).
std::string exchange(int port, const std::string &request);
/// Reads one answer with a Content-Length body from a kept-alive connection; "" on failure.
std::string readOneAnswer(int socket);
/// A listening socket on a free loopback port (-1 on failure); with reusePort it lets others
/// that set SO_REUSEPORT bind the same port, as every httplib server does by default.
int listenLoopback(bool reusePort, int &port);
/// The status code of an answer's status line, 0 when there is none.
int statusOf(const std::string &answer);
/// The body of an answer.
std::string bodyOf(const std::string &answer);
} // namespace RawHttp

using ojson = nlohmann::ordered_json;
ojson parseJson(const std::string &text);
// The chat request exactly as the client builds it (content parts, the seven tools, session).
ojson clientChatRequest(const std::string &model, const std::string &text, const std::string &session = "1700000000000",
                        const std::string &imageBase64 = {});
// The seven tool definitions, names in catalogue order (descriptions shortened).
ojson clientTools();

// Compares JSON values by their compact text (QCOMPARE on JSON values would pick implicit conversions).
#define QCOMPARE_JSON(actual, expected)                                                            \
    QCOMPARE(QString::fromStdString(ojson(actual).dump()), QString::fromStdString(ojson(expected).dump()))
