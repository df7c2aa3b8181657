#pragma once

#include "base/platform_slot.h"

#include <QObject>

// Whether an assistive technology (a screen reader) is listening to the program's
// accessibility events.
class AssistiveTechnology : public QObject
{
    Q_OBJECT
    QM_PLATFORM_INSTANCE(AssistiveTechnology)
public:
    using QObject::QObject;
    ~AssistiveTechnology() override = default;
    virtual bool isActive() const = 0;
};
