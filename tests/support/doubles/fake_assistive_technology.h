#pragma once

#include "platform/assistive_technology.h"

// Test double: a screen reader listens while `active` is set.
class FakeAssistiveTechnology : public AssistiveTechnology
{
    Q_OBJECT
public:
    using AssistiveTechnology::AssistiveTechnology;
    bool isActive() const override { return active; }

    bool active = false;
};
