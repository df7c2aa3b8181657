#pragma once

#include "service_config.h"

#include <optional>
#include <string>
#include <vector>

// Who may get a key from /registration/issue. A key is handed only to the service's own page:
// the request must name this service in its Host header (a DNS-rebinding page names its own
// host) and, when the browser sends an Origin, come from this service's origin (a form posted
// from another site carries that site's). Names the operator gave (--allow-host, the host of
// --public-url) count as the service's own. On a non-loopback address registration stays closed
// unless the service was started with --open-registration. The GitHub log-in follows the same rules.
namespace RegistrationAccess {
enum class Verdict
{
    Allowed,
    ForeignHost,
    ForeignOrigin,
    Closed,
};

/// "127.0.0.1" (any 127.x.y.z), "::1" or "localhost".
bool isLoopback(const std::string &host);
/// "0.0.0.0", "::" or "" (every address of the machine).
bool isWildcard(const std::string &host);

/// Whether a Host header value ("127.0.0.1:8808", "[::1]:8808", "localhost:8808") names the
/// service bound to boundHost:port. An allowed name without a port stands for itself on `port`.
bool hostNamesService(const std::string &hostHeader, const std::string &boundHost, int port,
                      const std::vector<std::string> &allowedHosts = {});

/// The address the service writes into its answers: config.publicUrl, else "http://" and the
/// address it is bound to with its port (a loopback one when bound to every address).
std::string publicUrl(const ServiceConfig &config, int port);

/// The verdict on one request; origin is empty when the request carried none.
Verdict check(const ServiceConfig &config, int port, const std::string &hostHeader,
              const std::optional<std::string> &origin);
/// The JSON error text of a refusal ("" for Allowed).
std::string refusal(Verdict verdict);

/// The line printed at start about registration; "" on a loopback address.
std::string startupWarning(const ServiceConfig &config);
/// The line printed at start when other machines may reach the service but no --public-url says
/// by which address (the pictures it hands out then name its own); "" otherwise.
std::string publicUrlNote(const ServiceConfig &config, int port);
} // namespace RegistrationAccess
