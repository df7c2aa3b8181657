#pragma once

#include "engine/generator_result.h"
#include "net/http.h"

#include <QString>

#include <qcorotask.h>

// The weather report from the WeatherAPI forecast service. Failures come back as notices.
class WeatherGenerator
{
public:
    /// The progress line shown while the forecast is fetched (not saved).
    static ChatMessage progressMessage(const QString &place);
    static QCoro::Task<GeneratorResult> generate(QString place, RequestStopHandle stop = nullptr);
};

// The news digest from the NewsAPI "everything" search. Failures come back as notices.
class NewsGenerator
{
public:
    /// The progress line shown (and saved) before the search.
    static ChatMessage progressMessage(const QString &topic, const QString &language);
    static QCoro::Task<GeneratorResult> generate(QString topic, QString language,
                                                 RequestStopHandle stop = nullptr);
};
