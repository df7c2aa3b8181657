/*
 * Turns JSON values into text for people to read, not for parsing back. render() walks a value
 * recursively and passes numbers to number(), which hands fractions to shortestFraction();
 * member() is render() applied to one looked-up entry. oneDecimal() stands apart: it works on a
 * plain double and rounds by hand on the decimal digits. None of the functions keeps state between
 * calls.
 */
#include "readable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {
// Writes the digits without their point, then puts the point back according to the exponent. 1500
// arrives as 1.5e+03, so the digits 15 get two zeros and ".0", giving 1500.0. 1.5 is split after
// its first digit, and 0.0015 (1.5e-03) gets "0.00" in front of 15.
QString shortestFraction(double v)
{
    // NaN and the infinities must leave here, because their text has no exponent for the code
    // below to find.
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // The shortest digits that read back to the same value, written as a plain decimal (never an
    // exponent): take them from the shortest scientific form and move the point.
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    // to_chars writes no terminating zero, so the end comes from result.ptr.
    const std::string sci(buf, result.ptr);
    const bool negative = sci.front() == '-';
    const std::size_t e = sci.find('e');
    std::string digits = sci.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    // stoi accepts the plus sign that the scientific form puts before an exponent of zero or more.
    const int exponent = std::stoi(sci.substr(e + 1));
    const int count = int(digits.size());
    std::string text;
    if (exponent >= count - 1)
        text = digits + std::string(std::size_t(exponent - (count - 1)), '0') + ".0";
    else if (exponent >= 0)
        text = digits.substr(0, std::size_t(exponent + 1)) + '.' + digits.substr(std::size_t(exponent + 1));
    else
        text = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    return QString::fromStdString(negative ? '-' + text : text);
}
} // namespace

QString Readable::number(const nlohmann::ordered_json &value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    // Kept apart from the signed case because an unsigned value can exceed the range of qint64.
    case nlohmann::ordered_json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case nlohmann::ordered_json::value_t::number_float:
        return shortestFraction(value.get<double>());
    // render() sends only the three number types back to number(), so the two functions cannot
    // call each other endlessly.
    default:
        return render(value);
    }
}

QString Readable::render(const nlohmann::ordered_json &value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::null:
    case nlohmann::ordered_json::value_t::discarded:
        return QStringLiteral("null");
    case nlohmann::ordered_json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string &>());
    case nlohmann::ordered_json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned:
    case nlohmann::ordered_json::value_t::number_float:
        return number(value);
    case nlohmann::ordered_json::value_t::object: {
        QString out = QStringLiteral("{");
        bool first = true;
        // ordered_json keeps insertion order, so members appear in the order the record gave them.
        for (const auto &[key, item] : value.items()) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            out += QString::fromStdString(key) + QLatin1String(": ") + render(item);
        }
        return out + QLatin1Char('}');
    }
    case nlohmann::ordered_json::value_t::array: {
        QString out = QStringLiteral("[");
        bool first = true;
        for (const auto &item : value) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            out += render(item);
        }
        return out + QLatin1Char(']');
    }
    // Parsed JSON text never yields a binary value; one built in code falls through to the
    // library's own dump.
    case nlohmann::ordered_json::value_t::binary:
        break;
    }
    return QString::fromStdString(value.dump());
}

QString Readable::member(const nlohmann::ordered_json &object, const char *key)
{
    if (!object.is_object())
        return QStringLiteral("null");
    const auto it = object.find(key);
    // An absent member and one that is present but null both read "null".
    return it == object.end() ? QStringLiteral("null") : render(*it);
}

QString Readable::oneDecimal(double value)
{
    // Infinities and NaN have no decimal point to search for, so to_chars spells them itself, for
    // example "inf" where number() writes "Infinity".
    if (!std::isfinite(value)) {
        char buf[16];
        const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
        return QString::fromLatin1(buf, int(result.ptr - buf));
    }
    // The exact decimal expansion of the binary value (a double has at most 1074 digits after
    // the point). Rounding looks at the digit after the first decimal: 5 or more rounds away
    // from zero (an exact half is a tie and goes away from zero too), less rounds toward it. So
    // 12.25 gives 12.3, while 0.15, whose binary value is 0.1499999..., gives 0.1.
    static constexpr int kExactDigits = 1080;
    // The largest double has 309 digits before the point; with the point and kExactDigits that
    // makes 1390 characters, which fits.
    std::string exact(1500, '\0');
    const auto result = std::to_chars(exact.data(), exact.data() + exact.size(), std::fabs(value),
                                      std::chars_format::fixed, kExactDigits);
    exact.resize(std::size_t(result.ptr - exact.data()));
    const std::size_t point = exact.find('.');
    // For 12.25 this gives "122". The next digit, 5, raises it to "123", and the point goes back
    // before the last digit: 12.3.
    std::string digits = exact.substr(0, point) + exact[point + 1]; // tenths, as an integer
    // One digit is enough to decide, since the expansion is exact and no earlier rounding has
    // altered it.
    if (exact[point + 2] >= '5') {
        // The carry turns trailing nines into zeros and raises the digit before them. 9.96875
        // starts as "99", becomes "00", runs out of digits and gets a leading 1: "100", written
        // 10.0.
        int i = int(digits.size()) - 1;
        for (; i >= 0 && digits[std::size_t(i)] == '9'; --i)
            digits[std::size_t(i)] = '0';
        if (i >= 0)
            ++digits[std::size_t(i)];
        else
            digits.insert(digits.begin(), '1');
    }
    // The digits came from the absolute value, so the sign is added here. It stays even when the
    // result rounds to zero: -0.04 gives -0.0.
    std::string text = std::signbit(value) ? "-" : "";
    text += digits.substr(0, digits.size() - 1) + '.' + digits.back();
    return QString::fromStdString(text);
}
