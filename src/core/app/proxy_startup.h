#pragma once

#include "auth/service_keys.h"

#include <qcorotask.h>

#include <cstdio>

// Puts the proxy in place before the first request. Its password comes from the command line
// or the environment (inside the URL), from standard input (--proxy-password-stdin) or, for a
// proxy URL that names a user and brings no password, from the keyring entry below.
namespace ProxyStartup {
inline constexpr const char *kPasswordKey = ServiceKeys::kProxyPasswordEntry; // the settings sheet writes it

/// With --proxy-password-stdin: takes the first line of `input` as the password of the current
/// settings. False when nothing could be read.
bool readPasswordFrom(std::FILE *input);
/// Reads the keyring entry when needed, then installs the proxy factory. A keyring that cannot
/// be read leaves the password empty: the proxy then refuses, and says so.
QCoro::Task<> install();
} // namespace ProxyStartup
