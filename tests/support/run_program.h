#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs a short helper program (xdotool, xprop, …) to its end: its exit code, or -1 when it could
// not start, crashed or overran `timeoutMs`. Its standard output goes to `out` when given.
inline int runProgram(const QString &program, const QStringList &args, int timeoutMs, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(5000))
        return -1;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return -1;
    }
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
