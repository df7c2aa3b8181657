#pragma once

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <stdexcept>

// Ends an operation the user stopped. It is not a failure: Async::start ends such a coroutine
// quietly, and the operations let it pass through their own failure handling.
class OperationStopped : public std::runtime_error
{
public:
    OperationStopped() : std::runtime_error("The operation was stopped") { }
};

// The one way an invokable starts a coroutine it does not wait for. Whatever the coroutine
// throws reaches a handler; nothing is dropped silently.
namespace Async {
/// Receives the text of the exception that ended a started coroutine.
using FailureHandler = std::function<void(const QString &failure)>;

/// Runs `task` to its end without waiting for it. An exception it throws goes to `onFailure`
/// while `context` still exists; otherwise (or without a handler) it is logged as a warning.
/// OperationStopped ends it quietly.
void start(QCoro::Task<> task, QObject *context, FailureHandler onFailure);

/// The same for work that has nobody to tell: a failure is logged as a warning.
void start(QCoro::Task<> task);
} // namespace Async
