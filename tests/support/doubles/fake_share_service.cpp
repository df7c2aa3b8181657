/*
 * Checks failWith before recording, so a share that throws leaves the list unchanged and shared
 * holds only the calls that succeeded.
 */
#include "fake_share_service.h"

#include <stdexcept>

QCoro::Task<> FakeShareService::shareText(QString text)
{
    if (!failWith.isEmpty())
        throw std::runtime_error(failWith.toStdString());
    shared.append({text, {}, {}, false});
    co_return;
}

QCoro::Task<> FakeShareService::shareFile(QByteArray bytes, QString mimeType, QString text)
{
    if (!failWith.isEmpty())
        throw std::runtime_error(failWith.toStdString());
    shared.append({text, bytes, mimeType, true});
    co_return;
}
