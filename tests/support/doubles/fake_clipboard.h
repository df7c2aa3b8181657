#pragma once

#include "platform/clipboard.h"

#include <QStringList>

// Test double: remembers what was put on the clipboard and holds a text and a picture a test
// puts there.
class FakeClipboard : public Clipboard
{
public:
    void setText(const QString &text) override;
    QString heldText() const override { return textToPaste; }
    QImage image() const override { return heldImage; }

    /// The last text set ("" before any).
    QString text;
    /// Every text set, in order.
    QStringList history;
    /// What heldText() answers.
    QString textToPaste;
    /// What image() answers (null: no picture on the clipboard).
    QImage heldImage;
};
