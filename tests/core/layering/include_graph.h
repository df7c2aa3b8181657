#pragma once

// Reads the #include lines of src/core and reports every one that breaks the layering: a folder
// may use its own headers and those of lower layers; folders of one layer may use each other in
// one direction only; nothing in core may pull in QML or Qt Quick.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace Layering {

// Folder under src/core -> layer; a folder may include folders of its layer or below.
using LayerTable = QMap<QString, int>;

LayerTable coreLayers();

struct Include
{
    int line = 0;       // 1-based
    QString header;     // as written, without the delimiters
    bool angled = false; // <...> rather than "..."
};

// The #include directives of one source file, skipping those inside // and /* */ comments.
QList<Include> parseIncludes(QStringView source);

// True for headers of Qt QML / Qt Quick (QQmlEngine, QtQuick/..., QJSValue, qqml.h, ...).
bool isQmlHeader(const QString &header);

// Every violation under rootDir, one readable line each, in a stable order. Paths are shown
// as shownRoot/<path below rootDir>.
QStringList checkLayers(const QString &rootDir, const LayerTable &layers,
                        const QString &shownRoot = QStringLiteral("src/core"));

} // namespace Layering
