/*
 * Keeps issued keys and reports in one SQLite connection shared by all callers. Each public method
 * takes the mutex, prepares a Statement, binds its values, steps it once and lets it finalize on
 * return. Keys are hashed before they reach SQL, so a lookup hashes the given key and compares
 * hashes. In these methods the lock is declared before the Statement, so the statement is
 * destroyed while the lock is still held.
 */
#include "key_store.h"

#include "secure_random.h"

#include <sqlite3.h>

#include <chrono>
#include <stdexcept>

namespace {
// Wall-clock seconds since the Unix epoch, so stored times keep their meaning across restarts.
long long nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A prepared statement that finalizes itself.
class Statement
{
public:
    // When this throws, the destructor does not run; SQLite leaves the handle null after a failed
    // prepare, so nothing is left to finalize.
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement &bind(int index, const std::string &text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as a fresh hash may be
        // gone before step runs. Parameters count from 1, result columns from 0.
        sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &bind(int index, long long value)
    {
        sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    int step() { return sqlite3_step(m_stmt); }
    // Valid only after step has returned SQLITE_ROW. The length is asked for after the text, so it
    // describes the UTF-8 form; NULL becomes an empty string.
    std::string text(int column)
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return p ? std::string(p, sqlite3_column_bytes(m_stmt, column)) : std::string();
    }
    int integer(int column) { return sqlite3_column_int(m_stmt, column); }

private:
    sqlite3_stmt *m_stmt = nullptr;
};
} // namespace

KeyStore::KeyStore(const std::string &path)
{
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr)
        != SQLITE_OK) {
        // A failed open usually still yields a handle that holds the error text, so the message is
        // copied before the handle is closed.
        std::string error = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw std::runtime_error("cannot open " + path + ": " + error);
    }
    // Set before the first statement so that the setup below also waits up to five seconds for
    // another connection's lock.
    sqlite3_busy_timeout(m_db, 5000);
    exec("PRAGMA journal_mode=WAL");
    // Existing tables and their rows are kept on reopening. UNIQUE also gives key_hash the index
    // that isValid searches.
    exec("CREATE TABLE IF NOT EXISTS api_keys ("
         " id INTEGER PRIMARY KEY, key_hash TEXT NOT NULL UNIQUE, origin TEXT NOT NULL,"
         " created_at INTEGER NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS reports ("
         " id INTEGER PRIMARY KEY, key_hash TEXT NOT NULL, action TEXT NOT NULL, message TEXT NOT NULL,"
         " user_message TEXT NOT NULL, created_at INTEGER NOT NULL)");
}

KeyStore::~KeyStore()
{
    sqlite3_close(m_db);
}

void KeyStore::exec(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // SQLite allocates the error text, so it is copied first and then released with
        // sqlite3_free.
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("SQLite: " + message);
    }
}

// The return value is the one chance to see the key, as the table holds only its hash. A failed
// insert throws, so no unstored key is handed out.
std::string KeyStore::issueKey(const std::string &origin)
{
    const std::string key = SecureRandom::hex(32);
    std::lock_guard lock(m_mutex);
    Statement insert(m_db, "INSERT INTO api_keys (key_hash, origin, created_at) VALUES (?1, ?2, ?3)");
    insert.bind(1, SecureRandom::sha256Hex(key)).bind(2, origin).bind(3, nowSeconds());
    if (insert.step() != SQLITE_DONE)
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(m_db));
    return key;
}

bool KeyStore::isValid(const std::string &key)
{
    if (key.empty())
        return false;
    const std::string hash = SecureRandom::sha256Hex(key);
    std::lock_guard lock(m_mutex);
    Statement select(m_db, "SELECT 1 FROM api_keys WHERE key_hash = ?1");
    select.bind(1, hash);
    // A database error counts as not valid, just like a missing row.
    return select.step() == SQLITE_ROW;
}

// Does not look the key up; a caller that accepts only issued keys asks isValid first. A failed
// insert returns false instead of throwing.
bool KeyStore::storeReport(const std::string &key, const std::string &action, const std::string &message,
                           const std::string &userMessage)
{
    const std::string hash = SecureRandom::sha256Hex(key);
    std::lock_guard lock(m_mutex);
    Statement insert(m_db, "INSERT INTO reports (key_hash, action, message, user_message, created_at)"
                           " VALUES (?1, ?2, ?3, ?4, ?5)");
    insert.bind(1, hash).bind(2, action).bind(3, message).bind(4, userMessage).bind(5, nowSeconds());
    return insert.step() == SQLITE_DONE;
}

int KeyStore::keyCount()
{
    std::lock_guard lock(m_mutex);
    Statement count(m_db, "SELECT COUNT(*) FROM api_keys");
    return count.step() == SQLITE_ROW ? count.integer(0) : 0;
}

// The newest report is the one with the highest id. With no rows, all fields are empty.
KeyStore::Report KeyStore::lastReport()
{
    std::lock_guard lock(m_mutex);
    Statement select(m_db, "SELECT key_hash, action, message, user_message FROM reports ORDER BY id DESC LIMIT 1");
    Report report;
    if (select.step() == SQLITE_ROW)
        report = {select.text(0), select.text(1), select.text(2), select.text(3)};
    return report;
}
