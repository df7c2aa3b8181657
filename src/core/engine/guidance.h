#pragma once

#include "model/chat_message.h"

#include <QString>

// The guide to the client's features that the model can show, and the model-switch notice.
namespace Guidance {
/// The guide (markdown), read from the program's resources.
QString text();
/// "Switching to <name> model.\n\n  Reason: <reason>" for a model identifier.
QString switchAnnouncement(const QString &model, const QString &reason);
} // namespace Guidance
