/*
 * Sends each line to the quillmate logging category first and then to the sink, when one is set.
 */
#include "debug_log.h"

Q_LOGGING_CATEGORY(lcQuillmate, "quillmate")

namespace {
DebugLog::Sink &sink()
{
    static DebugLog::Sink s;
    return s;
}
} // namespace

void DebugLog::write(const QString &line)
{
    qCDebug(lcQuillmate).noquote() << line;
    if (sink())
        sink()(line);
}

void DebugLog::setSink(Sink s)
{
    sink() = std::move(s);
}
