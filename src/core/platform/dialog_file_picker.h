#pragma once

#include "platform/file_picker.h"

#include <QObject>
#include <QUrl>

// The file picker answered by the platform's file dialog on the QML side: pickFile() asks for a
// dialog (pickRequested) and waits until the dialog answers with accept() or cancel(). The core
// stays free of QML; the composer holds the dialog.
class DialogFilePicker : public QObject, public FilePicker
{
    Q_OBJECT
public:
    using QObject::QObject;

    /// The installed picker when it is this kind, else an idle one nobody asks (so QML always
    /// has an object to bind to).
    static DialogFilePicker *current();

    QCoro::Task<std::optional<Picked>> pickFile(QStringList extensions) override;
    QCoro::Task<std::optional<QString>> pickSaveLocation(QString suggestedName, QStringList extensions) override;

    /// The dialog accepted `url` (a local file URL or path).
    Q_INVOKABLE void accept(const QString &url);
    /// The dialog was closed without a file.
    Q_INVOKABLE void cancel();

    /// Name filters for a file dialog offering `extensions` in order, e.g. "Files (*.png *.jpg)".
    static QStringList nameFilters(const QStringList &extensions);
    /// Name filters for a save dialog: one per extension, named for people ("HTML page (*.html)").
    static QStringList saveNameFilters(const QStringList &extensions);
    /// Where a save dialog opens: the folder of the last file saved through it, else the user's
    /// documents folder, else the home folder.
    QUrl saveFolder() const;

Q_SIGNALS:
    /// The view should open its file dialog with these name filters.
    void pickRequested(const QStringList &nameFilters);
    /// The view should open its save dialog in `folder`, suggesting `suggestedName`; a name
    /// typed without an extension gets `defaultSuffix`.
    void saveRequested(const QString &suggestedName, const QStringList &nameFilters,
                       const QString &defaultSuffix, const QUrl &folder);
    /// Internal: the dialog's answer ("" when cancelled).
    void answered(const QString &path);

private:
    QString m_lastSaveFolder;
};
