/*
 * Wraps each started task in a coroutine that awaits it and turns what it throws into a handler
 * call or a log line. QCoro tasks start at once, so the work runs up to its first suspension
 * before start() returns.
 */
#include "async.h"

#include "base/logging.h"

#include <QPointer>

#include <exception>

namespace {
QCoro::Task<> runToEnd(QCoro::Task<> task, QPointer<QObject> context, bool hadContext,
                       Async::FailureHandler onFailure)
{
    QString failure;
    try {
        co_await std::move(task);
        co_return;
    } catch (const OperationStopped &) {
        // This handler must stand before the std::exception one, which would otherwise take a stop
        // for a failure.
        qCDebug(lcApp) << "An operation was stopped";
        co_return;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    // A null context alone is ambiguous: with hadContext true the object has died and the handler
    // may refer to it, with false none was given.
    if (onFailure && (!hadContext || context)) {
        onFailure(failure);
        co_return;
    }
    // The handlers mask secrets; this fallback never sees one because every caller that can
    // meet a key passes a handler.
    qCWarning(lcApp).noquote() << "A background operation failed:" << failure;
}
} // namespace

void Async::start(QCoro::Task<> task, QObject *context, FailureHandler onFailure)
{
    runToEnd(std::move(task), QPointer<QObject>(context), context != nullptr, std::move(onFailure));
}

void Async::start(QCoro::Task<> task)
{
    runToEnd(std::move(task), nullptr, false, {});
}
