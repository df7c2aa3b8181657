#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string_view>

// JSON from outside (service replies, tool-call arguments) is parsed with bounds: a reply nested
// deeper than any real one, or larger than any real one, is refused before it is built, so that
// nothing later (copying, printing, freeing) recurses without end.
namespace BoundedJson {
inline constexpr int kMaxDepth = 64;
inline constexpr std::size_t kMaxBytes = 64 * 1024 * 1024;

/// A reply beyond the bounds, or one that is not JSON.
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Members keep their order. Throws Error.
nlohmann::ordered_json parseOrdered(std::string_view text, int maxDepth = kMaxDepth,
                                    std::size_t maxBytes = kMaxBytes);
/// The same without member order. Throws Error.
nlohmann::json parse(std::string_view text, int maxDepth = kMaxDepth, std::size_t maxBytes = kMaxBytes);
} // namespace BoundedJson
