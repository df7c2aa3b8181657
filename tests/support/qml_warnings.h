#pragma once

#include "qml_warning_lines.h"

#include <QMutex>
#include <QQmlEngine>
#include <QQmlError>
#include <QString>
#include <QStringList>

#include <cstdio>

// Warnings are faults: what the QML engine warns about while a test runs (binding loops,
// unknown properties, reads of null or undefined, values it cannot assign) is recorded here,
// and the test fails on it. There is no allow-list: a warning is mended where it arises.
//
// Two ways in, as the test kind allows:
// - QtTest programs call QmlWarnings::record() in initTestCase(): a message handler in front
//   of QtTest's own sees every line the engines print; cleanup() fails on what it took.
// - Qt Quick Test programs watch each engine (its warnings() signal), since the test log's own
//   handler takes every line without passing it on; QUILLMATE_QUICK_TEST_MAIN fails the run.
namespace QmlWarnings {

inline QMutex &mutex()
{
    static QMutex m;
    return m;
}

inline QStringList &recorded()
{
    static QStringList list;
    return list;
}

inline QtMessageHandler &previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void add(const QString &warning)
{
    QMutexLocker lock(&mutex());
    recorded().append(warning);
}

inline void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (isQmlWarning(type, context, message))
        add(message);
    if (QtMessageHandler previous = previousHandler())
        previous(type, context, message);
}

/// Puts the recording handler in front of the one in force (QtTest's, inside initTestCase()).
inline void record()
{
    QtMessageHandler previous = qInstallMessageHandler(handler);
    if (previous != handler)
        previousHandler() = previous;
}

/// Records every warning `engine` gives, whoever handles the printed lines.
inline void watch(QQmlEngine *engine)
{
    QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError> &warnings) {
        for (const QQmlError &w : warnings)
            add(w.toString());
    });
}

/// What was recorded since the last call.
inline QStringList take()
{
    QMutexLocker lock(&mutex());
    QStringList out;
    out.swap(recorded());
    return out;
}

/// For a test's cleanup(): the recorded warnings as one failure text ("" when none).
inline QString takeAsFailure()
{
    const QStringList warnings = take();
    return warnings.isEmpty() ? QString()
                              : QStringLiteral("QML warnings are faults:\n  ") + warnings.join(QStringLiteral("\n  "));
}

/// For a Qt Quick Test main: prints what was recorded and turns a passing run into a failure.
inline int failOnWarnings(int result)
{
    const QStringList warnings = take();
    for (const QString &w : warnings)
        std::fprintf(stderr, "FAIL!  : QML warning (warnings are faults): %s\n", qPrintable(w));
    if (!warnings.isEmpty()) {
        std::fprintf(stderr, "%lld QML warning(s): the run fails\n", static_cast<long long>(warnings.size()));
        return result != 0 ? result : 1;
    }
    return result;
}

} // namespace QmlWarnings

/// QUICK_TEST_MAIN_WITH_SETUP that fails the run on any QML warning; the setup class calls
/// QmlWarnings::watch() in qmlEngineAvailable().
#define QUILLMATE_QUICK_TEST_MAIN(name, QuickTestSetupClass)                                                  \
    int main(int argc, char **argv)                                                                           \
    {                                                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                                            \
        QuickTestSetupClass setup;                                                                            \
        return QmlWarnings::failOnWarnings(                                                                   \
            quick_test_main_with_setup(argc, argv, #name, QUICK_TEST_SOURCE_DIR, &setup));                    \
    }

/// In a QtTest cleanup(): fails the test that just ran when QML warned meanwhile.
#define QUILLMATE_FAIL_ON_QML_WARNINGS()                                                                      \
    do {                                                                                                      \
        const QString qmlFaults = QmlWarnings::takeAsFailure();                                               \
        QVERIFY2(qmlFaults.isEmpty(), qPrintable(qmlFaults));                                                 \
    } while (false)
