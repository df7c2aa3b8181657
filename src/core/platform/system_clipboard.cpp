/*
 * Reads and writes the system clipboard through QGuiApplication, turning an absent clipboard into
 * a skipped write, an empty string or a null image.
 */
#include "system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void SystemClipboard::setText(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

QString SystemClipboard::heldText() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

QImage SystemClipboard::image() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return {};
    const QMimeData *data = clipboard->mimeData();
    // Checked first, so a clipboard holding only text yields a null image without a conversion
    // being tried.
    if (!data || !data->hasImage())
        return {};
    return clipboard->image();
}
