#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// application/x-www-form-urlencoded bodies: UTF-8, fields in the given order, space as '+',
// everything but ALPHA / DIGIT / "*-._" percent-encoded with capital hex digits.
namespace FormEncoding {
QByteArray encodeComponent(const QString &text);
QByteArray encode(const QList<QPair<QString, QString>> &fields);
} // namespace FormEncoding
