#pragma once

#include <QObject>
#include <QString>

// What the report dialog shows for the content it was opened with.
class ReportDialogState : public QObject
{
    Q_OBJECT
    /// The reported content: the message's image data or its text.
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    /// False for a message with neither picture nor text: the summary reads "Generated Image"
    /// and the report sends "null".
    Q_PROPERTY(bool hasContent READ hasContent WRITE setHasContent NOTIFY contentChanged)
    /// The text the report sends for the content.
    Q_PROPERTY(QString submitText READ submitText NOTIFY contentChanged)
    /// The dialog's text: "Why are you reporting this content?\n\n" and the summary.
    Q_PROPERTY(QString question READ question NOTIFY contentChanged)
    /// True when the content begins like image data.
    Q_PROPERTY(bool isImage READ isImage NOTIFY contentChanged)
    /// A data URL of the decoded image for the 100x100 preview; "" when there is none to show.
    Q_PROPERTY(QString previewSource READ previewSource NOTIFY contentChanged)

public:
    explicit ReportDialogState(QObject *parent = nullptr) : QObject(parent) { }

    QString content() const { return m_content; }
    void setContent(const QString &content);
    bool hasContent() const { return m_hasContent; }
    void setHasContent(bool hasContent);
    QString submitText() const;
    QString question() const;
    bool isImage() const;
    QString previewSource() const;

Q_SIGNALS:
    void contentChanged();

private:
    QString m_content;
    bool m_hasContent = true;
};
