#pragma once

#include <QByteArray>
#include <QList>
#include <QMessageLogContext>
#include <QString>
#include <QStringList>

// Which printed lines are QML warnings, for tests that read a program's output as well as for
// the message handler of qml_warnings.h. Needs Qt Core only.
namespace QmlWarnings {

/// A line the QML engine or its JavaScript printed as a warning or worse.
inline bool isQmlWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return false;
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    if (category == "qml" || category == "js" || category.startsWith("qt.qml"))
        return true;
    // The engine prints its warnings under the default category, each with the QML file's URL.
    static const char *const kPhrases[] = { ".qml:", "Binding loop", "TypeError", "ReferenceError",
                                            "Unable to assign" };
    for (const char *phrase : kPhrases) {
        if (message.contains(QLatin1String(phrase)))
            return true;
    }
    return false;
}

/// The QML warnings among the lines a program printed (its merged output).
inline QStringList inProgramOutput(const QByteArray &output)
{
    QStringList found;
    const QMessageLogContext context;
    for (const QByteArray &line : output.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty() && isQmlWarning(QtWarningMsg, context, text))
            found << text;
    }
    return found;
}

} // namespace QmlWarnings
