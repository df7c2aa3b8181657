#pragma once

#include "run_program.h"

#include <QElapsedTimer>
#include <QList>
#include <QTest>

// The real Quillmate window on the test's X display, found by its title through xdotool.

/// The visible "Quillmate" window's id, 0 when there is none.
inline quint32 visibleQuillmateWindow()
{
    QByteArray out;
    if (runProgram(QStringLiteral("xdotool"),
                   { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                     QStringLiteral("^Quillmate$") },
                   5000, &out)
        != 0)
        return 0;
    const QList<QByteArray> ids = out.trimmed().split('\n');
    return ids.isEmpty() ? 0 : ids.last().trimmed().toUInt();
}

/// Waits up to `timeoutMs` for the window; 0 when none appeared. Polled rather than
/// "search --sync": xdotool dies of a BadWindow error when a window it looks at goes away
/// mid-search, which Qt's short-lived start-up windows do.
inline quint32 waitForQuillmateWindow(int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (const quint32 id = visibleQuillmateWindow())
            return id;
        QTest::qWait(200);
    }
    return 0;
}
