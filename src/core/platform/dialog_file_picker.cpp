#include "dialog_file_picker.h"

#include <QCoroSignal>
#include <QFileInfo>
#include <QUrl>

DialogFilePicker *DialogFilePicker::current()
{
    if (auto *picker = dynamic_cast<DialogFilePicker *>(FilePicker::instance()))
        return picker;
    static DialogFilePicker idle;
    return &idle;
}

QStringList DialogFilePicker::nameFilters(const QStringList &extensions)
{
    // The dialog matches names case-sensitively on Linux: a class per letter lets "photo.PNG"
    // through as well as "photo.png".
    QStringList patterns;
    for (const QString &extension : extensions) {
        QString pattern = QStringLiteral("*.");
        for (const QChar c : extension) {
            if (c.isLetter())
                pattern += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
            else
                pattern += c;
        }
        patterns.append(pattern);
    }
    return { tr("Supported files (%1)").arg(patterns.join(QLatin1Char(' '))) };
}

QCoro::Task<std::optional<FilePicker::Picked>> DialogFilePicker::pickFile(QStringList extensions)
{
    Q_EMIT pickRequested(nameFilters(extensions));
    const QString path = co_await qCoro(this, &DialogFilePicker::answered);
    if (path.isEmpty())
        co_return std::nullopt;
    // Only the size is taken here; the caller reads the content once it has accepted the size.
    const QFileInfo info(path);
    if (!info.isFile())
        co_return std::nullopt;
    co_return Picked { info.absoluteFilePath(), info.size() };
}

QCoro::Task<std::optional<QString>> DialogFilePicker::pickSaveLocation(QString suggestedName, QStringList extensions)
{
    Q_EMIT saveRequested(suggestedName, nameFilters(extensions));
    const QString path = co_await qCoro(this, &DialogFilePicker::answered);
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

void DialogFilePicker::accept(const QString &url)
{
    const QUrl asUrl(url);
    Q_EMIT answered(asUrl.isLocalFile() ? asUrl.toLocalFile() : url);
}

void DialogFilePicker::cancel()
{
    Q_EMIT answered(QString());
}
