/*
 * Parses JSON under a size and a depth limit through one template, so the ordered and unordered
 * variants refuse the same input. Every refusal, whether of a bound or of the syntax, reaches the
 * caller as BoundedJson::Error.
 */
#include "bounded_json.h"

#include <string>

namespace {
template<typename Json>
Json parseWithBounds(std::string_view text, int maxDepth, std::size_t maxBytes)
{
    if (text.size() > maxBytes)
        throw BoundedJson::Error("The reply is larger than " + std::to_string(maxBytes) + " bytes");
    // The parser itself keeps its nesting on the heap; refusing deep input here keeps every later
    // step (which recurses) safe.
    const typename Json::parser_callback_t guard = [maxDepth](int depth, typename Json::parse_event_t event,
                                                              Json &) {
        // The outermost container reports depth 0, so the limit counts levels: with maxDepth 2,
        // [[1]] passes at depths 0 and 1, while [[[1]]] is refused when its third bracket opens at
        // depth 2.
        if (depth >= maxDepth
            && (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start))
            throw BoundedJson::Error("The reply is nested deeper than " + std::to_string(maxDepth)
                                     + " levels");
        return true;
    };
    try {
        // The guard's own Error is no nlohmann exception, so it passes the catch below unchanged.
        return Json::parse(text.begin(), text.end(), guard);
    } catch (const nlohmann::json::exception &error) {
        throw BoundedJson::Error(error.what());
    }
}
} // namespace

nlohmann::ordered_json BoundedJson::parseOrdered(std::string_view text, int maxDepth, std::size_t maxBytes)
{
    return parseWithBounds<nlohmann::ordered_json>(text, maxDepth, maxBytes);
}

nlohmann::json BoundedJson::parse(std::string_view text, int maxDepth, std::size_t maxBytes)
{
    return parseWithBounds<nlohmann::json>(text, maxDepth, maxBytes);
}
