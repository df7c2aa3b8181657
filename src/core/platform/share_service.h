#pragma once

#include "base/platform_slot.h"

#include <QByteArray>
#include <QString>

#include <qcorotask.h>

// Sharing a text or a file. A desktop has no share sheet: the real one offers copy, save to a
// file and e-mail.
class ShareService
{
    QM_PLATFORM_INSTANCE(ShareService)
public:
    virtual ~ShareService() = default;
    virtual QCoro::Task<> shareText(QString text) = 0;
    /// One file of `mimeType` made of `bytes`, with an accompanying text.
    virtual QCoro::Task<> shareFile(QByteArray bytes, QString mimeType, QString text) = 0;
};
