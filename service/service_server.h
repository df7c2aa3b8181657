#pragma once

#include "demo_assistant.h"
#include "key_store.h"
#include "login_states.h"
#include "service_config.h"
#include "upstream_bridge.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

class DeadlineServer;
namespace httplib {
struct Request;
struct Response;
} // namespace httplib

// The HTTP server of quillmate-service: every endpoint the client calls, answered by the demo
// assistant or, in bridge mode, by the provider behind the UpstreamBridge.
class ServiceServer
{
public:
    // Opens the key store in config.dataDir (which must exist); throws std::runtime_error on failure.
    explicit ServiceServer(ServiceConfig config);
    ~ServiceServer();
    ServiceServer(const ServiceServer &) = delete;
    ServiceServer &operator=(const ServiceServer &) = delete;

    // Binds to config.host:config.port (port 0 picks a free one); false when it cannot.
    bool bind();
    int port() const { return m_port; }
    // Serves until stop(); call after bind(). False when serving failed rather than being stopped.
    bool run();
    // bind() and run() on a thread of its own (for tests); false when binding or serving failed.
    bool start();
    void stop();

    KeyStore &keys() { return *m_keys; }
    UpstreamBridge *bridge() { return m_bridge.get(); }
    const ServiceConfig &config() const { return m_config; }
    // Chat answers being streamed right now.
    int openStreams() const { return m_openStreams; }
    // Where clients reach the service (the public URL, else its own address); set by bind().
    const std::string &publicUrl() const { return m_publicUrl; }
    // Connections closed because their request did not arrive in time.
    int slowConnectionsClosed() const;

private:
    void routes();
    void chatCompletion(const httplib::Request &req, httplib::Response &res, bool article);
    void imageGeneration(const httplib::Request &req, httplib::Response &res);
    void report(const std::multimap<std::string, std::string> &form, httplib::Response &res);
    void githubLogin(const httplib::Request &req, httplib::Response &res);
    void startGithubLogin(httplib::Response &res);
    void refuseLogin(httplib::Response &res, const std::string &reason);

    ServiceConfig m_config;
    std::unique_ptr<KeyStore> m_keys;
    std::unique_ptr<UpstreamBridge> m_bridge;
    DemoAssistant m_demo;
    LoginStates m_loginStates;
    std::unique_ptr<DeadlineServer> m_server;
    std::thread m_thread;
    std::atomic<bool> m_serving = false;
    std::atomic<int> m_openStreams = 0;
    int m_port = 0;
    std::string m_publicUrl;
};
