#include "dialog_file_picker.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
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

QStringList DialogFilePicker::saveNameFilters(const QStringList &extensions)
{
    // A save dialog writes one kind of file: a plain pattern per kind, named for people (a
    // pattern of letter classes would show as it is, and as the name of the filter).
    QStringList filters;
    for (const QString &extension : extensions) {
        const QString pattern = QStringLiteral("*.") + extension.toLower();
        if (extension.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0)
            filters.append(tr("HTML page (%1)").arg(pattern));
        else if (extension.compare(QLatin1String("md"), Qt::CaseInsensitive) == 0)
            filters.append(tr("Markdown text (%1)").arg(pattern));
        else if (extension.compare(QLatin1String("json"), Qt::CaseInsensitive) == 0)
            filters.append(tr("JSON file (%1)").arg(pattern));
        else
            filters.append(tr("%1 file (%2)").arg(extension.toUpper(), pattern));
    }
    return filters;
}

QUrl DialogFilePicker::saveFolder() const
{
    if (!m_lastSaveFolder.isEmpty() && QFileInfo(m_lastSaveFolder).isDir())
        return QUrl::fromLocalFile(m_lastSaveFolder);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return QUrl::fromLocalFile(documents);
    return QUrl::fromLocalFile(QDir::homePath());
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
    Q_EMIT saveRequested(suggestedName, saveNameFilters(extensions), extensions.value(0).toLower(), saveFolder());
    const QString path = co_await qCoro(this, &DialogFilePicker::answered);
    if (path.isEmpty())
        co_return std::nullopt;
    // The next save opens where this one went.
    m_lastSaveFolder = QFileInfo(path).absolutePath();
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
