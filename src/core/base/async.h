#pragma once

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>

// The one way an invokable starts a coroutine it does not wait for. Whatever the coroutine
// throws reaches a handler; nothing is dropped silently.
namespace Async {
/// Receives the text of the exception that ended a started coroutine.
using FailureHandler = std::function<void(const QString &failure)>;

/// Runs `task` to its end without waiting for it. An exception it throws goes to `onFailure`
/// while `context` still exists; otherwise (or without a handler) it is logged as a warning.
void start(QCoro::Task<> task, QObject *context, FailureHandler onFailure);

/// The same for work that has nobody to tell: a failure is logged as a warning.
void start(QCoro::Task<> task);
} // namespace Async
