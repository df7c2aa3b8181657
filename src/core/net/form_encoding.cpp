/*
 * Turns name/value pairs into a form body: encode() writes the separators itself and passes each
 * name and value through encodeComponent(), so a '&' or '=' inside the data arrives escaped.
 */
#include "form_encoding.h"

QByteArray FormEncoding::encodeComponent(const QString &text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    // Worst case: every byte becomes three characters.
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would index outside
        // kHex.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || byte == '*' || byte == '-' || byte == '.' || byte == '_') {
            out.append(c);
        } else if (byte == ' ') {
            out.append('+');
        } else {
            // Works per byte, not per character: "é" is 0xC3 0xA9 and gives "%C3%A9".
            out.append('%');
            out.append(kHex[byte >> 4]);
            out.append(kHex[byte & 0x0F]);
        }
    }
    return out;
}

QByteArray FormEncoding::encode(const QList<QPair<QString, QString>> &fields)
{
    QByteArray out;
    for (const auto &[name, value] : fields) {
        // Empty only before the first field, since even a field with empty name and value adds
        // '='.
        if (!out.isEmpty())
            out.append('&');
        out.append(encodeComponent(name));
        out.append('=');
        out.append(encodeComponent(value));
    }
    return out;
}
