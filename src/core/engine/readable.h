#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// How values from JSON records are written into debug lines and reports.
namespace Readable {
/// A number as the reply wrote it: an integer without a point; a number written with a fraction
/// in the shortest form that reads back to the same value, with at least one digit after the
/// point (7.0 stays 7.0, 15.50 becomes 15.5). Anything else through render().
QString number(const nlohmann::ordered_json &value);

/// A record as {key: value, key: value}, a list as [item, item], strings without quotation
/// marks, null as null, numbers by number(), nested values the same way.
QString render(const nlohmann::ordered_json &value);

/// render() of a member of an object; null when the member is absent.
QString member(const nlohmann::ordered_json &object, const char *key);

/// A number with exactly one digit after the point (rounding the exact binary value).
QString oneDecimal(double value);
} // namespace Readable
