#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The pictures of the messages on screen, by key, for the image provider that draws them: the
// list hands QML a short key instead of megabytes of base64 text. The bytes are shared with the
// messages (nothing is copied) and may be read from any thread.
namespace MessageImages {
/// Registers a picture (base64, as stored) and gives its new key.
QString add(const QByteArray &base64);
/// Forgets a picture; unknown keys are ignored.
void remove(const QString &key);
/// The base64 text of a registered picture.
std::optional<QByteArray> find(const QString &key);
/// How many pictures are registered (tests).
int count();
} // namespace MessageImages
