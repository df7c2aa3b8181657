#pragma once

#include <nlohmann/json.hpp>

#include <string>

// Demo weather and news answers in the formats of the real forecast and news-search services, so
// the client's weather and news settings can point at this service.
namespace DemoFeeds {
using json = nlohmann::ordered_json;

struct Answer
{
    int status = 200;
    json body;
};

// GET /v1/forecast.json?key=&q=&days=&aqi=
Answer forecast(const std::string &expectedKey, const std::string &key, const std::string &q,
                const std::string &days, const std::string &aqi);
// GET /v2/everything?q=&language=&apiKey=&pageSize=. `imageBase` is where the article pictures are
// served (this service's own address).
Answer everything(const std::string &expectedKey, const std::string &key, const std::string &q,
                  const std::string &language, const std::string &pageSize, const std::string &imageBase);
} // namespace DemoFeeds
