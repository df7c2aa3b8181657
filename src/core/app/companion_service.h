#pragma once

#include "base/platform_slot.h"

#include <QUrl>

#include <qcorotask.h>

// The companion service the default settings point at (http://127.0.0.1:8808). An installed
// Quillmate starts it when nothing answers there, as scripts/run.sh does, and stops it when the
// app ends unless it was already running: without it every message fails.
class CompanionService
{
    QM_PLATFORM_INSTANCE(CompanionService)
public:
    enum class Outcome {
        OtherAddress, // the settings point elsewhere: never started
        AlreadyAnswering, // something answers there already: left alone, not stopped at exit
        Started, // started and answering; stopped at exit
        NotInstalled, // no quillmate-service beside the program nor on PATH
        DidNotStart, // started, but it ended or never answered
    };
    virtual ~CompanionService() = default;
    /// Starts the service when `baseUrl` is the default local address and nothing answers there.
    virtual QCoro::Task<Outcome> startIfNeeded(QUrl baseUrl) = 0;
    /// Stops the service if this program started it.
    virtual void stopIfStarted() = 0;
};
