/*
 * Decides whether a request may be given a key, and words the refusals, the startup messages and
 * the service's own address. check() asks three things in turn: whether registration is open on
 * this address at all, whether the Host header names the service, and whether the Origin, if there
 * is one, matches. Host headers, allowed names and http origins pass through parseAuthority(), so
 * they are compared as a lower-case host and a port number. The functions work from their
 * arguments alone and keep no state; what cannot be parsed counts as no match.
 */
#include "registration_access.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace {
struct Authority
{
    std::string host; // lower case, IPv6 without brackets
    // What a Host header or an http origin means when it gives no port.
    int port = 80;
};

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string unbracketed(const std::string &host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

bool isIpLiteral(const std::string &host)
{
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// "host", "host:port", "[v6]" or "[v6]:port" as a Host header or an origin writes it.
std::optional<Authority> parseAuthority(const std::string &text)
{
    Authority out;
    std::string portText;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        out.host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return std::nullopt;
            portText = rest.substr(1);
            if (portText.empty())
                return std::nullopt;
        }
        unsigned char address[16];
        if (inet_pton(AF_INET6, out.host.c_str(), address) != 1)
            return std::nullopt;
    } else {
        const auto colon = text.find(':');
        if (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos)
            return std::nullopt; // a bare IPv6 address is not a valid Host
        out.host = text.substr(0, colon);
        if (colon != std::string::npos) {
            portText = text.substr(colon + 1);
            if (portText.empty())
                return std::nullopt;
        }
        if (out.host.empty() || out.host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                           "0123456789.-") != std::string::npos)
            return std::nullopt;
    }
    if (!portText.empty()) {
        // At most five digits keeps std::stoi within int, and the digits-only test keeps it from
        // throwing.
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        out.port = std::stoi(portText);
    }
    out.host = lowered(out.host);
    return out;
}

bool hasPort(const std::string &authority)
{
    // Searching from the bracket skips the colons inside an IPv6 address: [::1] has no port,
    // [::1]:80 has one.
    const auto close = authority.find(']');
    return authority.find(':', close == std::string::npos ? 0 : close) != std::string::npos;
}

std::string withPort(const std::string &authority, int defaultPort)
{
    return hasPort(authority) ? authority : authority + ":" + std::to_string(defaultPort);
}

// An allowed name as --allow-host takes it; without a port it stands for the service's.
std::optional<Authority> parseAllowed(const std::string &name, int port)
{
    auto authority = parseAuthority(name);
    // parseAuthority() fills in 80 for a missing port, so the text itself has to be asked whether
    // it gave one. On port 8808, box.lan becomes box.lan:8808, while box.lan:80 stays as it is.
    if (authority && !hasPort(name))
        authority->port = port;
    return authority;
}

// The scheme and authority of the public address, with its port written out ("http://box.lan:80").
std::string publicOrigin(const ServiceConfig &config, int port)
{
    const std::string url = RegistrationAccess::publicUrl(config, port);
    // Relies on the address having a scheme, which isPublicUrl() demands of the configured one and
    // publicUrl() writes into its own. Without a path, pathStart is npos and substr takes the
    // whole address.
    const auto schemeEnd = url.find("://") + 3;
    const auto pathStart = url.find('/', schemeEnd);
    return lowered(url.substr(0, pathStart));
}

// The authority of "http://host:port" (nothing after it); anything else, "null" included, is none.
std::optional<Authority> parseOrigin(const std::string &origin)
{
    const std::string scheme = "http://";
    if (lowered(origin.substr(0, scheme.size())) != scheme)
        return std::nullopt;
    return parseAuthority(origin.substr(scheme.size()));
}
} // namespace

bool RegistrationAccess::isLoopback(const std::string &host)
{
    const std::string h = lowered(unbracketed(host));
    if (h == "localhost" || h == "::1")
        return true;
    unsigned char address[4];
    // Parsing the address, rather than comparing how it begins, keeps a name such as 127.box.lan
    // from passing for loopback.
    return inet_pton(AF_INET, h.c_str(), address) == 1 && address[0] == 127;
}

bool RegistrationAccess::isWildcard(const std::string &host)
{
    const std::string h = unbracketed(host);
    return h.empty() || h == "0.0.0.0" || h == "::";
}

bool RegistrationAccess::hostNamesService(const std::string &hostHeader, const std::string &boundHost, int port,
                                          const std::vector<std::string> &allowedHosts)
{
    const auto authority = parseAuthority(hostHeader);
    if (!authority)
        return false;
    // These come before the port test because an allowed name may carry a port other than the one
    // the service listens on. An entry that does not parse is passed over.
    for (const auto &name : allowedHosts) {
        const auto allowed = parseAllowed(name, port);
        if (allowed && allowed->host == authority->host && allowed->port == authority->port)
            return true;
    }
    // A Host without a port was read as port 80, so on port 8808 a plain localhost is refused here
    // and localhost:8808 goes on.
    if (authority->port != port)
        return false;
    const std::string &host = authority->host;
    if (host == lowered(unbracketed(boundHost)))
        return true;
    if (isLoopback(boundHost))
        return host == "127.0.0.1" || host == "localhost" || host == "::1";
    // Every address of the machine: any address literal reaches it, but no name other than
    // localhost can be told from a rebinding one.
    if (isWildcard(boundHost))
        return host == "localhost" || isIpLiteral(host);
    return false;
}

RegistrationAccess::Verdict RegistrationAccess::check(const ServiceConfig &config, int port,
                                                      const std::string &hostHeader,
                                                      const std::optional<std::string> &origin)
{
    // Tested before the headers, so a closed service answers Closed whatever the request says.
    if (!isLoopback(config.host) && !config.openRegistration)
        return Verdict::Closed;
    // The public address is one the operator gave: its authority names the service too.
    const std::string ownOrigin = publicOrigin(config, port);
    const bool secure = ownOrigin.rfind("https://", 0) == 0;
    auto allowed = config.allowedHosts;
    const std::string ownAuthority = ownOrigin.substr(secure ? 8 : 7);
    // An allowed name without a port would stand for the service's own port, so the scheme's
    // default is written out: box.lan becomes box.lan:80 under http and box.lan:443 under https.
    allowed.push_back(withPort(ownAuthority, secure ? 443 : 80));
    // Behind an https front the Host often comes without a port, which reads as port 80.
    if (secure && !hasPort(ownAuthority))
        allowed.push_back(ownAuthority + ":80");
    if (!hostNamesService(hostHeader, config.host, port, allowed))
        return Verdict::ForeignHost;
    // A page served through an https front (the public address) sends that origin.
    if (origin && !(secure && lowered(*origin) == ownOrigin)) {
        const auto from = parseOrigin(*origin);
        // This always holds a value: hostNamesService() has parsed the same header above and
        // returns false when that fails.
        const auto host = parseAuthority(hostHeader);
        if (!from || from->host != host->host || from->port != host->port)
            return Verdict::ForeignOrigin;
    }
    return Verdict::Allowed;
}

std::string RegistrationAccess::publicUrl(const ServiceConfig &config, int port)
{
    if (!config.publicUrl.empty())
        return config.publicUrl;
    std::string host = unbracketed(config.host);
    if (isWildcard(config.host))
        host = host == "::" ? "::1" : "127.0.0.1";
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(port);
}

std::string RegistrationAccess::refusal(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Allowed:
        return {};
    case Verdict::ForeignHost:
        return "Keys are only issued to this service's own address.";
    case Verdict::ForeignOrigin:
        return "Keys are only issued to this service's own registration page.";
    case Verdict::Closed:
        return "Registration is closed: this service listens on a non-loopback address "
               "(start it with --open-registration to issue keys here).";
    }
    return {};
}

// Tests the same two settings as the Closed case in check(), so the two must change together or
// the message will not match what the service does.
std::string RegistrationAccess::startupWarning(const ServiceConfig &config)
{
    if (isLoopback(config.host))
        return {};
    if (!config.openRegistration)
        return "quillmate-service: warning: registration is closed on a non-loopback address; "
               "pass --open-registration to open it";
    return "quillmate-service: warning: registration is open on a non-loopback address: any machine that can "
           "reach it can get a key";
}

std::string RegistrationAccess::publicUrlNote(const ServiceConfig &config, int port)
{
    if (isLoopback(config.host) || !config.publicUrl.empty())
        return {};
    return "quillmate-service: note: addresses in answers (news pictures, the GitHub redirect) name "
        + publicUrl(config, port) + "; pass --public-url with the address other machines use";
}
