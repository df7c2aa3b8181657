#include "key_mask.h"

#include <algorithm>

namespace {
// One character of a secret and the ways a server can write it on its own.
struct SecretChar
{
    QString literal;   // one code point: one or two UTF-16 units
    QByteArray utf8;   // its bytes, each percent-encoded on its own
    QString jsonShort; // JSON's two-character escape ("\\\"", "\\/"...), or none
    QString jsonUnicode; // "\\u0073" for each UTF-16 unit, lower-case hex
};

QList<SecretChar> secretChars(const QString &secret)
{
    QList<SecretChar> out;
    for (qsizetype i = 0; i < secret.size(); ++i) {
        SecretChar c;
        const bool pair = secret.at(i).isHighSurrogate() && i + 1 < secret.size() && secret.at(i + 1).isLowSurrogate();
        c.literal = secret.mid(i, pair ? 2 : 1);
        if (pair)
            ++i;
        c.utf8 = c.literal.toUtf8();
        switch (c.literal.at(0).unicode()) {
        case '"': c.jsonShort = QStringLiteral("\\\""); break;
        case '\\': c.jsonShort = QStringLiteral("\\\\"); break;
        case '/': c.jsonShort = QStringLiteral("\\/"); break;
        case '\n': c.jsonShort = QStringLiteral("\\n"); break;
        case '\r': c.jsonShort = QStringLiteral("\\r"); break;
        case '\t': c.jsonShort = QStringLiteral("\\t"); break;
        default: break;
        }
        for (const QChar unit : std::as_const(c.literal))
            c.jsonUnicode += QStringLiteral("\\u%1").arg(unit.unicode(), 4, 16, QLatin1Char('0'));
        out.append(c);
    }
    return out;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// How many characters of `text` from `at` agree with `form`, hex digits compared without regard
// to case (the forms compared here hold hex digits only after "\u" and "%").
qsizetype agreeing(QStringView text, qsizetype at, QStringView form)
{
    qsizetype n = 0;
    while (n < form.size() && at + n < text.size()) {
        const QChar a = text.at(at + n);
        const QChar b = form.at(n);
        if (a != b && (hexDigit(a) < 0 || hexDigit(a) != hexDigit(b)))
            break;
        ++n;
    }
    return n;
}

struct Written
{
    qsizetype length = 0; // 0: the character is not there
    bool encoded = false; // as a \u escape or percent-encoded
};

// The character `c` at `at` in `text`: as a \u escape, percent-encoded (every byte, either case
// of hex digits), "+" for a space, JSON's short escape, or as it is.
Written charAt(QStringView text, qsizetype at, const SecretChar &c)
{
    if (agreeing(text, at, c.jsonUnicode) == c.jsonUnicode.size())
        return { c.jsonUnicode.size(), true };
    qsizetype j = at;
    bool percent = true;
    for (const char byte : c.utf8) {
        if (j + 3 <= text.size() && text.at(j) == QLatin1Char('%') && hexDigit(text.at(j + 1)) >= 0
            && hexDigit(text.at(j + 2)) >= 0
            && hexDigit(text.at(j + 1)) * 16 + hexDigit(text.at(j + 2)) == int(uchar(byte))) {
            j += 3;
        } else {
            percent = false;
            break;
        }
    }
    if (percent)
        return { j - at, true };
    if (c.literal == QLatin1String(" ") && at < text.size() && text.at(at) == QLatin1Char('+'))
        return { 1, false };
    if (!c.jsonShort.isEmpty() && text.mid(at).startsWith(c.jsonShort))
        return { c.jsonShort.size(), false };
    if (text.mid(at).startsWith(c.literal))
        return { c.literal.size(), false };
    return {};
}

// How much of the start of an escape of `c` stands at `at`: "\", "\u", "\u0"... or "%", "%2".
qsizetype partialEscape(QStringView text, qsizetype at, const SecretChar &c)
{
    qsizetype percent = 0;
    if (at < text.size() && text.at(at) == QLatin1Char('%')) {
        percent = 1;
        if (at + 1 < text.size() && hexDigit(text.at(at + 1)) == uchar(c.utf8.at(0)) >> 4)
            percent = 2;
    }
    return std::max(agreeing(text, at, c.jsonUnicode), percent);
}

// A secret cut off after this many characters still gives it away: written as they are (a
// shorter start could be any word), or all escaped (one or two escapes could be any character:
// "%2F" stands in every encoded address).
constexpr qsizetype kTellingPlainStart = 8;
constexpr qsizetype kTellingEscapedStart = 3;

// Where the secret written at `at` ends, or -1 when it is not there. Each character may be
// written its own way (servers encode some characters and not others). A reply cut off in the
// middle of the key still shows its start, up to a part of an escape: a start written all in
// escapes is masked from kTellingEscapedStart characters on, any other from kTellingPlainStart.
qsizetype secretEnd(QStringView text, qsizetype at, const QList<SecretChar> &chars)
{
    qsizetype j = at;
    qsizetype encoded = 0;
    for (qsizetype k = 0; k < chars.size(); ++k) {
        const Written w = charAt(text, j, chars.at(k));
        if (w.length == 0) {
            const bool allEncoded = k >= kTellingEscapedStart && encoded == k;
            if (!allEncoded && k < kTellingPlainStart)
                return -1;
            return j + partialEscape(text, j, chars.at(k));
        }
        if (w.encoded)
            ++encoded;
        j += w.length;
    }
    return j;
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
    QList<QList<SecretChar>> perCharacter;
    QStringList forms;
    for (const QString &secret : secrets) {
        if (secret.isEmpty())
            continue;
        perCharacter.append(secretChars(secret));
        QStringList whole = htmlForms(secret);
        whole << base64Forms(secret);
        for (const QString &form : std::as_const(whole)) {
            if (!form.isEmpty() && form != secret && !forms.contains(form))
                forms.append(form);
        }
    }
    if (perCharacter.isEmpty())
        return text;
    const QString maskText = QString::fromLatin1(kMask);

    // Left to right, the longest secret written at each place first.
    QString out;
    out.reserve(text.size());
    const QStringView view(text);
    qsizetype copiedUpTo = 0;
    for (qsizetype i = 0; i < view.size();) {
        qsizetype end = -1;
        for (const QList<SecretChar> &chars : std::as_const(perCharacter))
            end = std::max(end, secretEnd(view, i, chars));
        if (end > i) {
            out += view.mid(copiedUpTo, i - copiedUpTo);
            out += maskText;
            i = copiedUpTo = end;
        } else {
            ++i;
        }
    }
    if (copiedUpTo == 0)
        out = std::move(text);
    else
        out += view.mid(copiedUpTo);

    // Longest first, so a form that contains another is replaced whole.
    std::sort(forms.begin(), forms.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &form : std::as_const(forms))
        out.replace(form, maskText);
    return out;
}
