#pragma once

#include <QString>

// The MIME type of a file by its name alone (extension match; the content is never read).
namespace MimeLookup {
/// The type for `fileName`, or "" when no type is known for its extension.
QString byFileName(const QString &fileName);
} // namespace MimeLookup
