#pragma once

#include "model/chat_message.h"

#include <QString>

// What a generator hands back for the conversation: messages to append (each saved), in order,
// and a transient notice to show after them ("" for none). A generator never touches a screen:
// when the service refused the key, the result says so and the screen offers to sign in again.
struct GeneratorResult
{
    ChatMessages messages;
    QString notice;
    bool keyRefused = false;

    static GeneratorResult withMessage(ChatMessage message)
    {
        GeneratorResult r;
        r.messages.append(std::move(message));
        return r;
    }
    static GeneratorResult withNotice(QString text)
    {
        GeneratorResult r;
        r.notice = std::move(text);
        return r;
    }
};
