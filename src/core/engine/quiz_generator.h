#pragma once

#include "engine/generator_result.h"
#include "engine/service_client.h"

#include <QString>

// A quiz written by the chat model from a prompt the client composes.
class QuizGenerator
{
public:
    struct Request
    {
        QString topic;
        QString audience;
        QString tone;
        QString structure;
        QString model;
        QString sessionId;
    };

    /// The progress line shown while the quiz is written (not saved).
    static ChatMessage progressMessage(const Request &request);
    /// The prompt sent to the model.
    static QString prompt(const Request &request);
    /// The quiz as a plain bot message, or a notice that says what went wrong.
    static QCoro::Task<GeneratorResult> generate(ServiceClient client, Request request);
};
