#include "sign_in_link.h"

#include "base/key_mask.h"

#include <QStringDecoder>
#include <QUrlQuery>

namespace {
// A debug line shows this much of a link's address and of each parameter name.
constexpr qsizetype kShownAddress = 120;
constexpr qsizetype kShownName = 32;
constexpr qsizetype kShownParameters = 8;

QString cut(const QString &text, qsizetype length)
{
    return text.size() <= length ? text : text.left(length) + QStringLiteral("...");
}

const QString &keyParameter()
{
    static const QString name = QString::fromLatin1(SignInLink::kKeyParameter);
    return name;
}

// The key's bytes as sent: QUrl's decoded form would turn invalid UTF-8 into U+FFFD and hide it.
QList<QByteArray> keyValues(const QUrl &link)
{
    QList<QByteArray> values;
    const QUrlQuery query(link);
    for (const QString &value : query.allQueryItemValues(keyParameter(), QUrl::FullyEncoded))
        values.append(QByteArray::fromPercentEncoding(value.toLatin1()));
    return values;
}

bool isLineBreakOrUnprintable(char32_t c)
{
    if (!QChar::isPrint(c))
        return true; // control, format (bidi overrides, zero widths, BOM), surrogate, unassigned...
    const QChar::Category category = QChar::category(c);
    return category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
}
} // namespace

namespace SignInLink {

QString keyProblem(const QByteArray &utf8)
{
    if (utf8.size() > kMaxKeyBytes)
        return QStringLiteral("the key is too long (%1 bytes)").arg(utf8.size());
    // A byte-order mark is kept as a character (and then refused), not silently dropped.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString key = decoder(utf8);
    if (decoder.hasError())
        return QStringLiteral("the key is not UTF-8 text");
    for (const char32_t c : key.toUcs4()) {
        // U+FFFD is what a decoder put in place of bytes that were not UTF-8 on the way here
        // (a command line, another program): the key that was sent is lost.
        if (c == QChar::ReplacementCharacter)
            return QStringLiteral("the key holds a replacement character (U+FFFD): it was not UTF-8 text");
        if (isLineBreakOrUnprintable(c))
            return QStringLiteral("the key holds a control character (U+")
                + QString::number(quint32(c), 16).toUpper().rightJustified(4, QLatin1Char('0')) + QStringLiteral(")");
    }
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("the key is blank");
    // The service issues keys without padding: spaces around one mean it is not the issued key.
    if (trimmed.size() != key.size())
        return QStringLiteral("the key has spaces around it");
    return QString();
}

Reading read(const QUrl &link)
{
    Reading reading;
    if (link.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) != 0) {
        reading.verdict = Verdict::OtherScheme;
        reading.why = QStringLiteral("another scheme");
        return reading;
    }
    const QString path = link.path(QUrl::FullyEncoded);
    const bool ourTarget = link.host() == QLatin1String(kHost) && (path.isEmpty() || path == QLatin1String("/"))
        && link.port() == -1 && link.userInfo().isEmpty();
    if (!ourTarget) {
        reading.verdict = Verdict::OtherTarget;
        reading.why = QStringLiteral("not the sign-in address");
        return reading;
    }
    const QList<QByteArray> keys = keyValues(link);
    if (keys.size() > 1) {
        reading.verdict = Verdict::BadKey;
        reading.why = QStringLiteral("the link carries more than one key");
        return reading;
    }
    if (keys.isEmpty() || keys.first().isEmpty()) {
        reading.verdict = Verdict::NoKey;
        reading.why = QStringLiteral("the link carries no key");
        return reading;
    }
    const QString problem = keyProblem(keys.first());
    if (!problem.isEmpty()) {
        reading.verdict = Verdict::BadKey;
        reading.why = problem;
        return reading;
    }
    reading.verdict = Verdict::SignIn;
    reading.key = QString::fromUtf8(keys.first());
    return reading;
}

QString describe(const QUrl &link)
{
    QStringList keys;
    for (const QByteArray &key : keyValues(link)) {
        if (!key.isEmpty())
            keys.append(QString::fromUtf8(key));
    }
    QString text = cut(link.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::FullyEncoded),
                       kShownAddress);
    const QList<std::pair<QString, QString>> items = QUrlQuery(link).queryItems(QUrl::FullyEncoded);
    for (qsizetype i = 0; i < items.size() && i < kShownParameters; ++i)
        text += (i == 0 ? QStringLiteral("?") : QStringLiteral("&")) + cut(items.at(i).first, kShownName)
            + QStringLiteral("=") + QLatin1String(KeyMask::kMask);
    if (items.size() > kShownParameters)
        text += QStringLiteral("&...");
    // The key can also sit in the address itself.
    return KeyMask::mask(text, keys);
}

} // namespace SignInLink
