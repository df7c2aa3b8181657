#pragma once

#include "base/platform_slot.h"

#include <QString>

// The system clipboard (text only).
class Clipboard
{
    QM_PLATFORM_INSTANCE(Clipboard)
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString &text) = 0;
};
