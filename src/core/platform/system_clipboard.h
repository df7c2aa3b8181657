/*
 * Backs the Clipboard interface, with text going both ways and images read back.
 */
#pragma once

#include "platform/clipboard.h"

// The desktop's clipboard (QGuiApplication::clipboard()).
class SystemClipboard : public Clipboard
{
public:
    void setText(const QString &text) override;
    QString heldText() const override;
    QImage image() const override;
};
