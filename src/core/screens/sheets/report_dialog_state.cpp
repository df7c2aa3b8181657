/*
 * Keeps the reported content and a flag for whether there is any, and derives the dialog's texts
 * and preview from them on each read. Nothing derived is stored, so one contentChanged() from
 * either setter is enough to refresh them.
 */
#include "report_dialog_state.h"

#include "screens/sheets/report_content.h"

void ReportDialogState::setContent(const QString &content)
{
    if (m_content == content)
        return;
    m_content = content;
    Q_EMIT contentChanged();
}

void ReportDialogState::setHasContent(bool hasContent)
{
    if (m_hasContent == hasContent)
        return;
    m_hasContent = hasContent;
    Q_EMIT contentChanged();
}

QString ReportDialogState::submitText() const
{
    return ReportContent::submitText(m_hasContent ? std::optional<QString>(m_content) : std::nullopt);
}

QString ReportDialogState::question() const
{
    // The flag decides: when it is false, m_content is ignored even if it holds text.
    const std::optional<QString> content = m_hasContent ? std::optional<QString>(m_content) : std::nullopt;
    return tr("Why are you reporting this content?") + QStringLiteral("\n\n") + ReportContent::summary(content);
}

bool ReportDialogState::isImage() const
{
    return ReportContent::isImage(m_content);
}

QString ReportDialogState::previewSource() const
{
    if (!isImage())
        return {};
    const auto bytes = ReportContent::previewBytes(m_content);
    // Passing isImage() proves only the beginning: "/9j/ and more" gets here, but its spaces make
    // the decoding fail.
    if (!bytes)
        return {};
    // Re-encoded, so the URL holds canonical base64 whatever padding the content had.
    return QStringLiteral("data:image/*;base64,") + QString::fromLatin1(bytes->toBase64());
}
