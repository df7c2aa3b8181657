/*
 * Gives a stored value's text from the first source that is set: made on demand, read from the
 * file, or plain.
 */
#include "stored_text.h"

#include "storage/lazy_string.h"
#include "storage/store_file.h"

StoredText::StoredText(std::shared_ptr<const LazyString> lazy) : m_lazy(std::move(lazy)) { }

StoredText::StoredText(std::shared_ptr<const FileRegion> region) : m_region(std::move(region)) { }

const std::string &StoredText::text() const
{
    static const std::string empty;
    if (m_lazy)
        return m_lazy->text();
    if (m_region) {
        // One attempt only: after a failed read m_failed stays set, and later calls get the empty
        // string.
        if (!m_read && !m_failed) {
            if (std::optional<std::string> read = m_region->text())
                m_read = std::make_shared<const std::string>(std::move(*read));
            else
                m_failed = true;
        }
        return m_read ? *m_read : empty;
    }
    return m_plain ? *m_plain : empty;
}
