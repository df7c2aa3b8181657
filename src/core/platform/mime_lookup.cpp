#include "mime_lookup.h"

#include <QMimeDatabase>

QString MimeLookup::byFileName(const QString &fileName)
{
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // QMimeDatabase answers the default type for an unknown extension; treat that as none.
    if (!type.isValid() || type.isDefault())
        return {};
    return type.name();
}
