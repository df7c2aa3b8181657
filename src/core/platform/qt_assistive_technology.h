#pragma once

#include "platform/assistive_technology.h"

// Qt's own answer: on Linux true once a client registered on the AT-SPI bus (or when
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON is set).
class QtAssistiveTechnology : public AssistiveTechnology
{
    Q_OBJECT
public:
    using AssistiveTechnology::AssistiveTechnology;
    bool isActive() const override;
};
