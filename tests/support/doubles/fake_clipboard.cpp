/*
 * Records each text set, repeats included, without changing what heldText() answers.
 */
#include "fake_clipboard.h"

void FakeClipboard::setText(const QString &t)
{
    text = t;
    history.append(t);
}
