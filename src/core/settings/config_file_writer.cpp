/*
 * Edits a key=value file by reading it into lines, applying the changes to that list and writing
 * the whole list back through a temporary file. Nothing on disk is replaced until the commit, so a
 * failure to read, to create the folder or to write leaves the old content in place.
 */
#include "config_file_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringList>

namespace ConfigFileWriter {
namespace {
// The key of a key=value line, "" for anything else (blank, comment, section, malformed).
QString keyOf(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char(';'))
        || trimmed.startsWith(QLatin1Char('[')))
        return {};
    // The first '=' ends the key, so "a = b=c" has the key "a"; a line that starts with '=' has
    // none.
    const int eq = trimmed.indexOf(QLatin1Char('='));
    return eq > 0 ? trimmed.left(eq).trimmed() : QString();
}
} // namespace

bool apply(const QString &path, const QList<Change> &changes, QString *error)
{
    QStringList lines;
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, existing.errorString());
            return false;
        }
        lines = QString::fromUtf8(existing.readAll()).split(QLatin1Char('\n'));
        existing.close();
        // Splitting "a\n" gives "a" and an empty piece. Left in, that piece would add one more
        // blank line at each save, as the write below appends its own newline.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast(); // the final newline
    }

    // Changes apply in order, so a later one for the same key overrides an earlier one.
    for (const Change &change : changes) {
        const QString newLine = change.key + QStringLiteral("=") + change.value;
        bool placed = false;
        for (int i = 0; i < lines.size(); ++i) {
            if (keyOf(lines.at(i)) != change.key)
                continue;
            // The reader takes the last line of a key: every line of it gets the new value.
            if (change.remove) {
                // The next line moves into position i, so the index steps back to keep the loop
                // from skipping it.
                lines.removeAt(i--);
            } else {
                lines[i] = newLine;
                placed = true;
            }
        }
        if (!placed && !change.remove)
            lines.append(newLine);
    }

    // QSaveFile puts its temporary file beside the target, so the folder has to exist before
    // open().
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot create the folder of %1").arg(path);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // The result of write() need not be tested: QSaveFile remembers a failed write and commit()
    // then returns false.
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (!file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
} // namespace ConfigFileWriter
