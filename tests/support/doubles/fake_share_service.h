#pragma once

#include "platform/share_service.h"

#include <QList>

// Test double: records every share.
class FakeShareService : public ShareService
{
public:
    struct Shared
    {
        QString text;
        QByteArray bytes;    // empty for a text share
        QString mimeType;    // empty for a text share
        bool isFile = false;
    };

    QCoro::Task<> shareText(QString text) override;
    QCoro::Task<> shareFile(QByteArray bytes, QString mimeType, QString text) override;

    QList<Shared> shared;
    /// When not empty, every call throws std::runtime_error with this text.
    QString failWith;
};
