#include "guidance.h"

#include "model/chat_catalogues.h"
#include "model/stored_texts.h"

#include <QCoreApplication>
#include <QFile>

QString Guidance::text()
{
    // Kept byte for byte: the guide ends with a line of six spaces and no line break.
    QFile file(QStringLiteral(":/quillmate/guidance.md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString Guidance::switchAnnouncement(const QString &model, const QString &reason)
{
    // An identifier outside the catalogue is shown as it is.
    return StoredTexts::modelSwitch()
        .arg(ChatCatalogues::modelDisplayName(model), reason);
}
