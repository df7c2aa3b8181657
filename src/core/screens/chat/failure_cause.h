#pragma once

#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

// Why a request to the service failed, in words a user can act on: the answer bubble keeps the
// conversation's own text, and a notice says this beside it.
namespace FailureCause {
/// The cause of `error` for a request to the service at `service`, or nullopt when it is not one
/// of the failures a user can do something about (a malformed answer, a stop).
std::optional<QString> describe(const std::exception &error, const QUrl &service);

/// How a question went unanswered, for a caller that must tell the kinds apart (a command's exit
/// code): no key stored, the network (unreachable, refused by a proxy, broken off), the service
/// (an error answer, a refused key, a body that is no answer), or the time limit.
enum class Kind { NoKey, Network, Service, Timeout };
/// The kind of a failed request to the service.
Kind kindOf(const std::exception &error);
} // namespace FailureCause
