#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Changes settings in quillmate.conf in place. Every line that is not one of the changed keys
// (comments, sections, keys this program does not know) stays as it was; a changed key keeps its
// place, a new one is added at the end. The file is replaced atomically: a crash mid-write leaves
// the previous file.
namespace ConfigFileWriter {
struct Change
{
    QString key;
    QString value;
    bool remove = false; // drop the key's lines instead of setting it
};

/// Applies `changes` to the file at `path` (created, with its folder, when missing). On failure
/// returns false and says why in `error`.
bool apply(const QString &path, const QList<Change> &changes, QString *error);
} // namespace ConfigFileWriter
