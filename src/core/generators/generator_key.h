#pragma once

#include <QPointer>
#include <QString>

#include <qcorotask.h>

#include <optional>

class ChatScreenState;

namespace GeneratorKey {
/// The notice a generator shows when it starts without a stored key.
inline const QString kNoKeyNotice = QStringLiteral("No API key found. Please log in again.");

/// Reads the stored key for a generator that catches its own failures. Gives nullopt when the
/// generator must stop: no key (the no-key notice is shown), the store failed (`errorPrefix` +
/// the masked description is shown) or the chat screen went away meanwhile (nothing is shown).
QCoro::Task<std::optional<QString>> readOrNotify(QPointer<ChatScreenState> state,
                                                 QString errorPrefix);
} // namespace GeneratorKey
