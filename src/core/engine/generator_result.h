#pragma once

#include "model/chat_message.h"

#include <QString>

// What a generator hands back for the conversation: messages to append (each saved), in order,
// and a transient notice to show after them ("" for none). A generator never touches a screen:
// when the service refused the key, the result says so and the screen offers to sign in again.
// The weather and news services take keys of their own from the settings: signing in again
// cannot mend those, so their refusal carries a notice that points to the settings instead.
struct GeneratorResult
{
    ChatMessages messages;
    QString notice;
    bool keyRefused = false;
    QString keySettingNotice;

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
