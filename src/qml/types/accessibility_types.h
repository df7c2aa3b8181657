#pragma once

// What the chat screen tells assistive technology.

#include "screens/chat/answer_announcer.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

struct AnswerAnnouncerForeign
{
    Q_GADGET
    QML_FOREIGN(AnswerAnnouncer)
    QML_NAMED_ELEMENT(AnswerAnnouncer)
};
