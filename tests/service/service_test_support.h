#pragma once

#include "service_server.h"

#include <QTemporaryDir>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>

// A quillmate-service running in-process on a free loopback port with a fresh data folder.
class ServiceUnderTest
{
public:
    explicit ServiceUnderTest(ServiceConfig config = {});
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
