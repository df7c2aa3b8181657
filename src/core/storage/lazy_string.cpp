#include "lazy_string.h"

#include <nlohmann/json.hpp>

void LazyString::ensure() const
{
    std::call_once(m_once, [this] {
        m_text = m_make();
        // The snapshot the text was made from is no longer needed; let it go.
        m_make = nullptr;
        m_literal = nlohmann::json(m_text).dump(-1, ' ', false,
                                                nlohmann::json::error_handler_t::replace);
    });
}
