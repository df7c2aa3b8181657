#include "readable.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {
QString shortestFraction(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buf[400];
    const double magnitude = std::fabs(v);
    // Plain decimals for everyday magnitudes; exponent form only for the extremes.
    const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    const auto result = std::to_chars(buf, buf + sizeof buf, v,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    std::string text(buf, result.ptr);
    if (plain && text.find('.') == std::string::npos)
        text += ".0";
    return QString::fromStdString(text);
}
} // namespace

QString Readable::number(const nlohmann::ordered_json &value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case nlohmann::ordered_json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case nlohmann::ordered_json::value_t::number_float:
        return shortestFraction(value.get<double>());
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
    return it == object.end() ? QStringLiteral("null") : render(*it);
}

QString Readable::oneDecimal(double value)
{
    char buf[400];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
    return QString::fromLatin1(buf, int(result.ptr - buf));
}
