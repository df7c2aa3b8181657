#pragma once

#include "platform/clipboard.h"

#include <QStringList>

// Test double: remembers what was put on the clipboard.
class FakeClipboard : public Clipboard
{
public:
    void setText(const QString &text) override;

    /// The last text set ("" before any).
    QString text;
    /// Every text set, in order.
    QStringList history;
};
