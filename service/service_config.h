#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

// How quillmate-service runs. Options come from the command line; what is secret (the upstream
// key, the demo weather/news keys) only from the environment, so it never shows in a process list.
struct ServiceConfig
{
    std::string host = "127.0.0.1";
    int port = 8808;
    // On a non-loopback address /registration/issue hands out keys only when this is set.
    bool openRegistration = false;
    std::string dataDir; // holds service.sqlite3; empty means the XDG data home default

    // Bridge mode when upstreamUrl is set (QUILLMATE_UPSTREAM_URL / QUILLMATE_UPSTREAM_KEY).
    std::string upstreamUrl;
    std::string upstreamKey;
    // Client model name -> upstream model name; "*" is the fallback, "dall-e" names the image model.
    std::map<std::string, std::string> modelMap;
    std::size_t historyMessages = 20; // per chat session, user and assistant turns together
    std::size_t historySessions = 200;

    // Keys the demo weather and news endpoints accept (QUILLMATE_WEATHER_KEY / QUILLMATE_NEWS_KEY).
    std::string weatherKey;
    std::string newsKey;

    // A GitHub OAuth application, when one is configured (QUILLMATE_GITHUB_CLIENT_ID / _SECRET).
    std::string githubClientId;
    std::string githubClientSecret;
    std::string githubUrl = "https://github.com";

    std::size_t maxBodyBytes = 12 * 1024 * 1024; // a 10 MB attachment in base64 and then some

    bool bridgeMode() const { return !upstreamUrl.empty(); }
    std::string upstreamModel(const std::string &clientModel) const;

    static std::map<std::string, std::string> parseModelMap(const std::string &text);
    static std::string defaultDataDir();
};

struct ServiceConfigResult
{
    std::optional<ServiceConfig> config;
    std::string error;     // set when the arguments are wrong
    bool help = false;
};

// Reads options and environment (`getenv` is injectable for tests).
ServiceConfigResult parseServiceConfig(const std::vector<std::string> &args,
                                       const std::map<std::string, std::string> *environment = nullptr);
extern const char *const kServiceUsage;
