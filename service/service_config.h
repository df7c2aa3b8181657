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
    // On a non-loopback address /registration/issue and /log-in hand out keys only when this is set.
    bool openRegistration = false;
    // Where clients reach the service ("http://host:port", maybe with a path), for the addresses
    // it writes into answers (news pictures, the GitHub redirect). Empty: its own address and port.
    std::string publicUrl;
    // Host names ("box.lan", or "box.lan:8808" when the port differs) that may name the service
    // in a Host header besides its own address.
    std::vector<std::string> allowedHosts;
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
    // How long a client may take to send a request: its head, then its body (this, plus a second
    // for each 256 KB it announces). A connection past its time is closed.
    int requestHeadSeconds = 10;
    int requestBodySeconds = 30;

    bool bridgeMode() const { return !upstreamUrl.empty(); }
    std::string upstreamModel(const std::string &clientModel) const;

    static std::map<std::string, std::string> parseModelMap(const std::string &text);
    /// Whether `url` can serve as publicUrl: http or https, a host (name, IPv4, or [IPv6]) with an
    /// optional port, and an optional plain path; no user, query or fragment.
    static bool isPublicUrl(const std::string &url);
    /// Whether `name` can serve as an allowed host: a DNS name or address, with an optional port.
    static bool isHostName(const std::string &name);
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
