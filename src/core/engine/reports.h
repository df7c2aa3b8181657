#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// The markdown reports made from the weather and news services' replies. Both throw
// ServiceCall::ShapeError on a reply they cannot read.
namespace Reports {
/// The weather report of a WeatherAPI forecast reply.
QString weather(const nlohmann::ordered_json &reply);
/// The news digest of a NewsAPI "everything" reply.
QString news(const nlohmann::ordered_json &reply);
} // namespace Reports
