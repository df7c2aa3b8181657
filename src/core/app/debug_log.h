#pragma once

#include <QLoggingCategory>
#include <QString>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcQuillmate)

// The debug log: plain lines on the console, never shown to the user.
// Every line goes through debugLog() so tests can observe the exact text.
namespace DebugLog {
void write(const QString &line);

// Test hook: every line written is also handed to the sink (nullptr removes it).
using Sink = std::function<void(const QString &)>;
void setSink(Sink sink);
} // namespace DebugLog

inline void debugLog(const QString &line)
{
    DebugLog::write(line);
}
