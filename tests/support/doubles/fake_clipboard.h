#pragma once

#include "platform/clipboard.h"

#include <QStringList>

// Test double: remembers what was put on the clipboard and holds a picture a test puts there.
class FakeClipboard : public Clipboard
{
public:
    void setText(const QString &text) override;
    QImage image() const override { return heldImage; }

    /// The last text set ("" before any).
    QString text;
    /// Every text set, in order.
    QStringList history;
    /// What image() answers (null: no picture on the clipboard).
    QImage heldImage;
};
