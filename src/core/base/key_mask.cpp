#include "key_mask.h"

#include <QUrl>

#include <algorithm>

namespace {
// "%2f" for "%2F": servers and libraries differ in the case of their hex digits.
QString lowerHexEscapes(const QString &encoded)
{
    QString out = encoded;
    for (qsizetype i = 0; i + 2 < out.size(); ++i) {
        if (out.at(i) == QLatin1Char('%')) {
            out[i + 1] = out.at(i + 1).toLower();
            out[i + 2] = out.at(i + 2).toLower();
        }
    }
    return out;
}

// Every UTF-16 unit as a JSON \u escape, in both cases of hex digits.
QStringList jsonUnicodeEscapes(const QString &secret)
{
    QString lower;
    QString upper;
    for (const QChar c : secret) {
        const QString hex = QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        lower += QStringLiteral("\\u") + hex;
        upper += QStringLiteral("\\u") + hex.toUpper();
    }
    return { lower, upper };
}

// The secret as JSON writes it inside a string: quotes, backslashes and control characters
// escaped, and "/" as "\/" as some servers do.
QStringList jsonStringForms(const QString &secret)
{
    QString escaped;
    for (const QChar c : secret) {
        switch (c.unicode()) {
        case '"': escaped += QStringLiteral("\\\""); break;
        case '\\': escaped += QStringLiteral("\\\\"); break;
        case '\n': escaped += QStringLiteral("\\n"); break;
        case '\r': escaped += QStringLiteral("\\r"); break;
        case '\t': escaped += QStringLiteral("\\t"); break;
        default: escaped += c;
        }
    }
    QString slashes = escaped;
    slashes.replace(QLatin1Char('/'), QStringLiteral("\\/"));
    return { escaped, slashes };
}

// The secret in an HTML page: the five special characters as named entities, or every character
// as a decimal or hexadecimal character reference.
QStringList htmlForms(const QString &secret)
{
    QString named = secret.toHtmlEscaped();
    named.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    QString decimal;
    QString hex;
    for (const QChar c : secret) {
        decimal += QStringLiteral("&#%1;").arg(c.unicode());
        hex += QStringLiteral("&#x%1;").arg(c.unicode(), 0, 16);
    }
    return { named, decimal, hex, hex.toUpper().replace(QStringLiteral("&#X"), QStringLiteral("&#x")) };
}

QStringList base64Forms(const QString &secret)
{
    const QByteArray utf8 = secret.toUtf8();
    QStringList out;
    for (const auto options : { QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding }) {
        out << QString::fromLatin1(utf8.toBase64(options))
            << QString::fromLatin1(utf8.toBase64(options | QByteArray::OmitTrailingEquals));
    }
    return out;
}
} // namespace

QString KeyMask::mask(QString text, const QStringList &secrets)
{
    QStringList forms;
    for (const QString &secret : secrets) {
        if (secret.isEmpty())
            continue;
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
        QString formEncoded = encoded;
        formEncoded.replace(QLatin1String("%20"), QLatin1String("+"));
        QStringList all { secret, encoded, formEncoded, lowerHexEscapes(encoded), lowerHexEscapes(formEncoded) };
        all << jsonStringForms(secret) << jsonUnicodeEscapes(secret) << htmlForms(secret) << base64Forms(secret);
        for (const QString &form : std::as_const(all)) {
            if (!form.isEmpty() && !forms.contains(form))
                forms.append(form);
        }
    }
    // Longest first, so a form that contains another is replaced whole.
    std::sort(forms.begin(), forms.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    const QString maskText = QString::fromLatin1(kMask);
    for (const QString &form : std::as_const(forms))
        text.replace(form, maskText);
    return text;
}
