#pragma once

// The chat screen's C++ helpers as seen from QML.

#include "markdown/markdown_renderer.h"
#include "markdown/remote_image_loader.h"
#include "remote_image_provider.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// Markdown.blocks(text) for the bubbles; also installs the "remote" image provider on the
// engine that first asks for it, so a reply's pictures load through the loader's rules.
struct MarkdownRendererForeign
{
    Q_GADGET
    QML_FOREIGN(MarkdownRenderer)
    QML_NAMED_ELEMENT(Markdown)
    QML_SINGLETON
public:
    static MarkdownRenderer *create(QQmlEngine *engine, QJSEngine *)
    {
        RemoteImageLoader::instance(); // lives on the GUI thread
        if (!engine->imageProvider(QStringLiteral("remote")))
            engine->addImageProvider(QStringLiteral("remote"), new RemoteImageProvider);
        return new MarkdownRenderer;
    }
};
