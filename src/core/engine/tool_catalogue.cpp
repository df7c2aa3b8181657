/*
 * Builds the JSON function definitions that tell the model which tools it may call. Small helpers
 * assemble one definition from a name, a description, a list of Param and the required names;
 * tools and articleTools string such definitions into arrays. Since ordered_json keeps insertion
 * order, the order of the statements and of the entries below is the order on the wire. Each call
 * builds a fresh array that belongs to the caller, while the texts made from the model table are
 * built once and kept.
 */
#include "tool_catalogue.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using nlohmann::ordered_json;

namespace {

// One parameter: members only where the definition gives them, in the order type, enum,
// description, default. Every parameter is a string.
struct Param
{
    // The char pointers here are borrowed: the text must live until tool() has copied it into the
    // JSON.
    const char *name;
    // Empty means free text, and then no "enum" is written.
    std::vector<const char *> enumValues;
    const char *description = nullptr;
    // Stands last so that an entry without a default can simply end earlier. A null pointer leaves
    // the member out, whereas an empty string would be written.
    const char *defaultValue = nullptr;
};

// Gives a definition without "parameters". The longer tool() adds them afterwards, which puts them
// behind name and description.
ordered_json function(const char *name, const char *description)
{
    ordered_json fn = ordered_json::object();
    fn["name"] = name;
    fn["description"] = description;
    return fn;
}

// Wraps a finished definition in the outer object. A tool without parameters is passed here
// directly.
ordered_json tool(ordered_json fn)
{
    ordered_json t = ordered_json::object();
    t["type"] = "function";
    t["function"] = std::move(fn);
    return t;
}

// Names in `required` are not compared with `params`, so a misspelt one would go out unnoticed.
// Parameter names must differ within a tool, because a second entry of the same name overwrites
// the first.
ordered_json tool(const char *name, const char *description, std::initializer_list<Param> params,
                  std::initializer_list<const char *> required)
{
    ordered_json properties = ordered_json::object();
    for (const Param &p : params) {
        ordered_json def = ordered_json::object();
        def["type"] = "string";
        if (!p.enumValues.empty()) {
            ordered_json values = ordered_json::array();
            for (const char *v : p.enumValues)
                values.push_back(v);
            def["enum"] = std::move(values);
        }
        if (p.description)
            def["description"] = p.description;
        if (p.defaultValue)
            def["default"] = p.defaultValue;
        properties[p.name] = std::move(def);
    }
    // Written even when there is nothing in it, so "required" is then an empty array and not
    // absent.
    ordered_json req = ordered_json::array();
    for (const char *r : required)
        req.push_back(r);

    ordered_json parameters = ordered_json::object();
    parameters["type"] = "object";
    parameters["properties"] = std::move(properties);
    parameters["required"] = std::move(req);

    ordered_json fn = function(name, description);
    fn["parameters"] = std::move(parameters);
    return tool(std::move(fn));
}

// Both image tools take their styles and sizes from these two lists, so an added value shows up in
// the chat catalogue and in the article request alike.
const std::vector<const char *> kStyles = { "realistic", "cartoon", "abstract", "vintage", "fantasy" };
const std::vector<const char *> kSizes = { "256x256", "512x512", "1024x1024" };

// The switch tool lists the models in its own order, not the selector's.
const std::vector<std::pair<const char *, const char *>> kSwitchModels = {
    { "gemini-1.5-flash", "Fast, general-purpose model" },
    { "gpt-4o-mini", "Compact, efficient model" },
    { "gpt-4", "Advanced reasoning and analysis" },
    { "deepseek-chat", "Technical and coding tasks" },
    { "gpt-4o", "Enhanced GPT-4 with better performance" },
    { "grok-2", "Latest model with real-time knowledge" },
    { "deepseek-reasoner", "Advanced problem-solving" },
    { "gemini-1.5-pro", "Enhanced Gemini with better quality" },
    { "gemini-2.0-flash", "Latest Gemini version" },
    { "gemini-2.0-pro", "Premium Gemini with best quality" },
};

// The adjacent literals join into one string, whose line breaks are part of the description the
// model reads.
const char *const kWeatherQuery = "Location query string. Can be:\n"
                                  "- Latitude,Longitude (Decimal degree) e.g: \"48.8567,2.3508\"\n"
                                  "- City name e.g: \"Paris\"\n"
                                  "- US zip code e.g: \"10001\"\n"
                                  "- UK postcode e.g: \"SW1\"\n"
                                  "- Canada postal code e.g: \"G2J\"";

} // namespace

ordered_json ToolCatalogue::tools()
{
    // Built on the first call and reused. Each model adds a line such as "- gpt-4: Advanced
    // reasoning and analysis" under the opening sentence. Being static, the string outlives the
    // Param that points into it through c_str().
    static const std::string modelText = [] {
        std::string text = "The recommended model to switch to. Available models:";
        for (const auto &[id, phrase] : kSwitchModels)
            text += std::string("\n- ") + id + ": " + phrase;
        return text;
    }();
    // Taken from the same table as the text above, so the allowed values and the described models
    // cannot drift apart.
    static const std::vector<const char *> modelIds = [] {
        std::vector<const char *> ids;
        for (const auto &entry : kSwitchModels)
            ids.push_back(entry.first);
        return ids;
    }();

    ordered_json list = ordered_json::array();
    // Only the prompt is required; style and resolution name the default that applies when the
    // model leaves them out.
    list.push_back(tool("_generateImage",
                        "Generate images, logos, or illustrations based on text descriptions",
                        {
                            { "prompt", {}, "Detailed description of what to generate (image/logo/illustration)" },
                            { "style", kStyles, "The style of the image/logo to generate", "realistic" },
                            { "resolution", kSizes, "The resolution of the image", "512x512" },
                        },
                        { "prompt" }));
    // The keywords are one string like the other parameters, not an array, and the model has to
    // supply them along with the topic.
    list.push_back(tool("_generateArticle", "Generate an article based on a text description",
                        {
                            { "topic", {}, "The topic of the article" },
                            { "keywords", {}, "Keywords to include in the article" },
                            { "tone", { "neutral", "formal", "casual", "persuasive", "friendly" },
                              "The tone of the article", "neutral" },
                            { "audience", {}, "The target audience for the article" },
                            { "style", { "informative", "narrative", "technical" },
                              "The writing style of the article", "informative" },
                        },
                        { "topic", "keywords" }));
    list.push_back(tool("_generateQuiz", "Generate a quiz based on a text description",
                        {
                            { "topic", {}, "The topic of the quiz" },
                            { "audience", { "students", "general", "experts", "children", "teens" },
                              "The target audience for the quiz", "students" },
                            { "tone", { "educational", "engaging", "challenging", "light-hearted" },
                              "The tone of the quiz", "educational" },
                            { "structure", { "multiple-choice", "true-false", "short-answer" },
                              "The structure of the quiz", "multiple-choice" },
                        },
                        { "topic" }));
    // The language has a default but no list of allowed values, so the model may send other text
    // than a language code.
    list.push_back(tool("_generateNews", "Generate news based on a text description",
                        {
                            { "topic", {}, "The topic of the news if provided otherwise use context" },
                            { "language", {}, "The language of the news (uses context language)", "en" },
                        },
                        { "topic" }));
    // The one tool without arguments: it skips the longer helper, so its definition has no
    // "parameters" member at all.
    list.push_back(tool(function("_sendGuidance",
                                 "Send guidance to the user about the app features and usage")));
    // The outer braces are the list of parameters, the inner ones its single Param.
    list.push_back(tool("_generateWeather", "Get the weather forecast for a specific location",
                        { { "q", {}, kWeatherQuery } }, { "q" }));
    // None of the three parameters has a default, and the model must give them all, including the
    // prompt to send again.
    list.push_back(tool("_switchModel",
                        "Switch to the most appropriate AI model based on the task. Use this when a "
                        "different model would be better suited for the user's request.",
                        {
                            { "model", modelIds, modelText.c_str() },
                            { "reason", {}, "Explanation why this model is better suited for the task" },
                            { "prompt", {}, "The prompt to resend with the new model" },
                        },
                        { "model", "reason", "prompt" }));
    return list;
}

ordered_json ToolCatalogue::articleTools()
{
    ordered_json list = ordered_json::array();
    // The null description keeps the place before the default, so "style" goes out with type, enum
    // and default only. The size is called "size" here but "resolution" in the chat catalogue;
    // code reading the arguments has to tell them apart.
    list.push_back(tool("_generateImage", "Generate an image based on the article content",
                        {
                            { "prompt", {}, "Image prompt derived from article content" },
                            { "style", kStyles, nullptr, "realistic" },
                            { "size", kSizes, nullptr, "512x512" },
                        },
                        { "prompt" }));
    return list;
}
