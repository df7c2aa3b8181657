#pragma once

#include "base/platform_slot.h"

#include <QImage>
#include <QString>

// The system clipboard: text goes on it; its text and picture can be read from it.
class Clipboard
{
    QM_PLATFORM_INSTANCE(Clipboard)
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString &text) = 0;
    /// The text the clipboard holds now; "" when it holds none.
    virtual QString heldText() const { return {}; }
    /// The picture the clipboard holds now; a null image when it holds none.
    virtual QImage image() const { return {}; }
};
