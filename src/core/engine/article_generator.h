#pragma once

#include "engine/generator_result.h"
#include "engine/image_generator.h"
#include "engine/service_client.h"

#include <QList>
#include <QString>

// An article written by the chat model, with the pictures it asks for through its image tool.
class ArticleGenerator
{
public:
    struct Request
    {
        QString topic;
        QString keywords;
        QString tone;
        QString audience;
        QString style;
        QString model;
        QString sessionId;
    };

    struct Result
    {
        /// The article (a markdown bot message) or a notice.
        GeneratorResult article;
        /// The pictures the model asked for, in the order of its tool calls; generated one after
        /// another after the article.
        QList<ImageGenerator::Request> images;
        /// A notice to show after those pictures: a tool call after them could not be read.
        QString failureAfterImages;
    };

    /// The user line shown while the article is written (not saved).
    static ChatMessage progressMessage(const Request &request);
    /// The prompt sent to the model.
    static QString prompt(const Request &request);
    static QCoro::Task<Result> generate(ServiceClient client, Request request);
};
