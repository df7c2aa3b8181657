#pragma once

#include <nlohmann/json.hpp>

// The function definitions the model may call, exactly as they go on the wire.
namespace ToolCatalogue {
/// The seven tools sent with every chat request, in catalogue order.
nlohmann::ordered_json tools();
/// The article request's own list: one image tool.
nlohmann::ordered_json articleTools();
} // namespace ToolCatalogue
