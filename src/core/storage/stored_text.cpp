#include "stored_text.h"

#include "storage/lazy_string.h"

StoredText::StoredText(std::shared_ptr<const LazyString> lazy) : m_lazy(std::move(lazy)) { }

const std::string &StoredText::text() const
{
    static const std::string empty;
    if (m_lazy)
        return m_lazy->text();
    return m_plain ? *m_plain : empty;
}
