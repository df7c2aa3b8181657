#include "tool_catalogue.h"

// Placeholder until the catalogue lands.
nlohmann::ordered_json ToolCatalogue::tools()
{
    return nlohmann::ordered_json::array();
}

nlohmann::ordered_json ToolCatalogue::articleTools()
{
    return nlohmann::ordered_json::array();
}
