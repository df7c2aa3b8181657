#pragma once

#include "engine/generator_result.h"
#include "engine/service_client.h"

#include <QString>

// Pictures from the service's image endpoint.
class ImageGenerator
{
public:
    struct Request
    {
        QString prompt;
        QString style;
        QString resolution;
        int imageCount = 1;
    };

    /// One picture message per image, or a bot message that says what went wrong. Never throws
    /// for the request or the reply.
    static QCoro::Task<GeneratorResult> generate(ServiceClient client, Request request);
};
