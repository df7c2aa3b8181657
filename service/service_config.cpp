/*
 * Turns the environment and the command line into one ServiceConfig. parseServiceConfig() reads
 * the environment first and then the options in order, so options are applied on top of it, and it
 * stops at the first mistake. The result carries a config only when the arguments were read to the
 * end; otherwise it carries an error or the help flag. isHostName() and isPublicUrl() check
 * allowed names and the public address before they are stored, so code that takes them apart can
 * count on their form. upstreamModel() looks names up in the map that parseModelMap() builds.
 */
#include "service_config.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

const char *const kServiceUsage =
    "Usage: quillmate-service [--host ADDRESS] [--port N] [--data-dir DIR] [--model-map FILE]\n"
    "                         [--open-registration] [--public-url URL] [--allow-host NAME]...\n"
    "\n"
    "  --host ADDRESS    address to listen on (default 127.0.0.1)\n"
    "  --port N          port to listen on (default 8808, 0 picks a free one)\n"
    "  --data-dir DIR    where keys and reports are kept (default $XDG_DATA_HOME/quillmate-service)\n"
    "  --model-map FILE  lines of client-model=upstream-model for bridge mode\n"
    "  --open-registration  issue keys from the registration page on a non-loopback address too\n"
    "                    (anyone who can reach the service can then get a key)\n"
    "  --public-url URL  the address clients reach the service by, for the addresses it writes into\n"
    "                    answers (default http://ADDRESS:N of --host and --port)\n"
    "  --allow-host NAME a name (or NAME:PORT) the service may be reached by besides its address; the\n"
    "                    registration and log-in pages refuse any other name; repeat for more names\n"
    "\n"
    "Environment:\n"
    "  QUILLMATE_UPSTREAM_URL   an OpenAI-compatible provider; set it to bridge instead of demo answers\n"
    "  QUILLMATE_UPSTREAM_KEY   its API key (sent as a Bearer token, never logged)\n"
    "  QUILLMATE_MODEL_MAP      e.g. \"gpt-4o=llama3,*=llama3,dall-e=sdxl\"\n"
    "  QUILLMATE_WEATHER_KEY, QUILLMATE_NEWS_KEY   keys the demo weather and news feeds accept\n"
    "  QUILLMATE_GITHUB_CLIENT_ID, QUILLMATE_GITHUB_CLIENT_SECRET   a GitHub OAuth application\n";

namespace {
std::string trim(const std::string &s)
{
    const auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    const auto end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

bool isPort(const std::string &text)
{
    // The order matters: std::stoi throws on text without digits and on numbers too large for int,
    // so it runs only on one to five digits. 65535 passes, 65536 does not.
    return !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos
        && std::stoi(text) <= 65535;
}
} // namespace

bool ServiceConfig::isHostName(const std::string &name)
{
    std::string host = name;
    std::string port;
    if (!name.empty() && name.front() == '[') {
        const auto close = name.find(']');
        // The first character after the opening bracket that is not a hex digit, colon or dot must
        // be the closing bracket. In [::1]:8808 that is position 4, which leaves :8808 to be
        // tested as a port. A close of 1 means empty brackets.
        if (close == std::string::npos || close == 1
            || name.find_first_not_of("0123456789abcdefABCDEF:.", 1) != close)
            return false;
        const std::string rest = name.substr(close + 1);
        if (rest.empty())
            return true;
        return rest.front() == ':' && isPort(rest.substr(1));
    }
    // Splits at the first colon, so an IPv6 address without brackets fails on its port: ::1 leaves
    // :1, which is not a number. A colon with nothing after it fails too.
    if (const auto colon = name.find(':'); colon != std::string::npos) {
        host = name.substr(0, colon);
        port = name.substr(colon + 1);
        if (!isPort(port))
            return false;
    }
    if (host.empty() || host.front() == '.' || host.front() == '-')
        return false;
    return host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-")
        == std::string::npos;
}

bool ServiceConfig::isPublicUrl(const std::string &url)
{
    std::string rest;
    for (const char *scheme : {"http://", "https://"}) {
        if (url.rfind(scheme, 0) == 0)
            rest = url.substr(std::string(scheme).size());
    }
    if (rest.empty())
        return false;
    const auto slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    const std::string path = slash == std::string::npos ? std::string() : rest.substr(slash);
    // Only letters, digits and the unreserved marks in the path: it is written into answers as is.
    return isHostName(authority)
        && path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~/")
        == std::string::npos;
}

std::string ServiceConfig::upstreamModel(const std::string &clientModel) const
{
    // An exact name wins over the * entry. With a=x,*=y, the name a gives x and b gives y; with
    // neither entry the client's name is passed on unchanged.
    if (auto it = modelMap.find(clientModel); it != modelMap.end())
        return it->second;
    if (auto it = modelMap.find("*"); it != modelMap.end())
        return it->second;
    return clientModel;
}

std::map<std::string, std::string> ServiceConfig::parseModelMap(const std::string &text)
{
    std::map<std::string, std::string> map;
    std::string entry;
    std::istringstream in(text);
    // Entries are separated by commas or line breaks; '#' starts a comment line.
    while (std::getline(in, entry)) {
        std::istringstream parts(entry);
        std::string item;
        while (std::getline(parts, item, ',')) {
            item = trim(item);
            // A # drops the remainder of the line, so a comma inside a comment does not start a
            // new entry.
            if (item.empty() || item[0] == '#')
                break;
            const auto eq = item.find('=');
            if (eq == std::string::npos)
                continue;
            const auto from = trim(item.substr(0, eq));
            const auto to = trim(item.substr(eq + 1));
            // A pair with an empty side is dropped, and a later entry for the same name replaces
            // the earlier one.
            if (!from.empty() && !to.empty())
                map[from] = to;
        }
    }
    return map;
}

std::string ServiceConfig::defaultDataDir()
{
    // A variable that is set but empty counts as unset. With neither variable, the directory is
    // relative to the one the service was started in.
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/quillmate-service";
    if (const char *home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/quillmate-service";
    return "quillmate-service-data";
}

ServiceConfigResult parseServiceConfig(const std::vector<std::string> &args,
                                       const std::map<std::string, std::string> *environment)
{
    // A map passed in is read instead of the process environment, and a missing variable reads as
    // an empty string.
    auto env = [environment](const char *name) -> std::string {
        if (environment) {
            auto it = environment->find(name);
            return it == environment->end() ? std::string() : it->second;
        }
        const char *value = std::getenv(name);
        return value ? std::string(value) : std::string();
    };

    ServiceConfigResult result;
    ServiceConfig config;
    config.upstreamUrl = env("QUILLMATE_UPSTREAM_URL");
    config.upstreamKey = env("QUILLMATE_UPSTREAM_KEY");
    config.modelMap = ServiceConfig::parseModelMap(env("QUILLMATE_MODEL_MAP"));
    config.weatherKey = env("QUILLMATE_WEATHER_KEY");
    config.newsKey = env("QUILLMATE_NEWS_KEY");
    config.githubClientId = env("QUILLMATE_GITHUB_CLIENT_ID");
    config.githubClientSecret = env("QUILLMATE_GITHUB_CLIENT_SECRET");
    // Assigned only when set, because an empty value would wipe out the default address.
    if (const auto url = env("QUILLMATE_GITHUB_URL"); !url.empty())
        config.githubUrl = url;

    // Starts at 1 because args[0] is the program's name.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // Moves i on to the value, so the loop does not read it as an option next. It takes
        // whatever follows, even text that begins with dashes.
        auto value = [&](std::string &out) {
            if (i + 1 >= args.size()) {
                result.error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            return result;
        } else if (arg == "--host") {
            if (!value(config.host))
                return result;
        } else if (arg == "--port") {
            if (!value(text))
                return result;
            char *end = nullptr;
            const long port = std::strtol(text.c_str(), &end, 10);
            // strtol stops at the first character it cannot use, so *end catches 80x. A number too
            // large for long comes back as LONG_MAX and fails the range test.
            if (text.empty() || *end || port < 0 || port > 65535) {
                result.error = "--port needs a number from 0 to 65535";
                return result;
            }
            config.port = static_cast<int>(port);
        } else if (arg == "--open-registration") {
            config.openRegistration = true;
        } else if (arg == "--public-url") {
            if (!value(text))
                return result;
            if (!ServiceConfig::isPublicUrl(text)) {
                result.error = "--public-url needs an address like http://host:port";
                return result;
            }
            // Trailing slashes go, so an address ending in /app/ is stored the same as one ending
            // in /app.
            while (text.size() > 1 && text.back() == '/')
                text.pop_back();
            config.publicUrl = text;
        } else if (arg == "--allow-host") {
            if (!value(text))
                return result;
            if (!ServiceConfig::isHostName(text)) {
                result.error = "--allow-host needs a host name, optionally with :port";
                return result;
            }
            config.allowedHosts.push_back(text);
        } else if (arg == "--data-dir") {
            if (!value(config.dataDir))
                return result;
        } else if (arg == "--model-map") {
            if (!value(text))
                return result;
            std::ifstream file(text);
            if (!file) {
                result.error = "cannot read the model map " + text;
                return result;
            }
            std::stringstream contents;
            contents << file.rdbuf();
            // Adds to the map read from QUILLMATE_MODEL_MAP: a name in both takes the file's
            // entry, and the other names stay.
            for (const auto &[from, to] : ServiceConfig::parseModelMap(contents.str()))
                config.modelMap[from] = to;
        } else {
            result.error = "unknown option " + arg;
            return result;
        }
    }
    if (config.dataDir.empty())
        config.dataDir = ServiceConfig::defaultDataDir();
    // Set only here, so every early return above leaves the result without a config.
    result.config = config;
    return result;
}
