#include "lazy_string.h"

#include "base/logging.h"

#include <nlohmann/json.hpp>

void LazyString::ensure() const
{
    std::call_once(m_once, [this] {
        if (m_source) {
            // Checked when the file was read, so this cannot fail short of a fault elsewhere.
            const auto value = nlohmann::json::parse(m_sourceLiteral.begin(), m_sourceLiteral.end(),
                                                     nullptr, false);
            if (value.is_string())
                m_text = value.get_ref<const std::string &>();
            else
                qCWarning(lcStorage) << "A stored string could not be decoded";
            return;
        }
        m_text = m_make();
        // The snapshot the text was made from is no longer needed; let it go.
        m_make = nullptr;
        m_literal = nlohmann::json(m_text).dump(-1, ' ', false,
                                                nlohmann::json::error_handler_t::replace);
    });
}

const std::string &LazyString::text() const
{
    ensure();
    return m_text;
}

std::string_view LazyString::jsonLiteral() const
{
    if (m_source)
        return m_sourceLiteral;
    ensure();
    return m_literal;
}
