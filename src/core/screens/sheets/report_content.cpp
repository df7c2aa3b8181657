/*
 * Works out how reported content is summarised, recognised as an image, decoded and sent, keeping
 * no state between calls.
 */
#include "report_content.h"

#include <QCoreApplication>

namespace {
constexpr int kSummaryLength = 35;
}

QString ReportContent::summary(const std::optional<QString> &content)
{
    if (!content)
        return QCoreApplication::translate("ReportContent", "Generated Image");
    // Counted in UTF-16 units: 35 stay as they are, while 36 become the first 35 plus three dots,
    // 38 in all.
    if (content->size() <= kSummaryLength)
        return *content;
    return content->left(kSummaryLength) + QStringLiteral("...");
}

bool ReportContent::isImage(const QString &content)
{
    return content.startsWith(QLatin1String("data:image")) || content.startsWith(QLatin1String("/9j/"))
        || content.startsWith(QLatin1String("iVBORw0KGgo"));
}

std::optional<QByteArray> ReportContent::previewBytes(const QString &content)
{
    // Empty content decodes without an error to no bytes, so the isEmpty() test is what turns it
    // into nullopt.
    auto decoded = QByteArray::fromBase64Encoding(content.toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 turns characters outside Latin-1 into '?', which the strict decoder refuses.
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return std::move(decoded.decoded);
}

QString ReportContent::submitText(const std::optional<QString> &content)
{
    return content ? *content : QStringLiteral("null");
}
