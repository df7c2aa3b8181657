#pragma once

#include <mutex>
#include <string>

struct sqlite3;

// The service's SQLite file: issued API keys (only their SHA-256 is kept) and submitted reports.
// Every value goes into SQL as a bound parameter. Safe to use from the server's worker threads.
class KeyStore
{
public:
    struct Report
    {
        std::string keyHash;
        std::string action;
        std::string message;
        std::string userMessage;
    };

    // Opens (creating when needed) `path`; throws std::runtime_error when it cannot.
    explicit KeyStore(const std::string &path);
    ~KeyStore();
    KeyStore(const KeyStore &) = delete;
    KeyStore &operator=(const KeyStore &) = delete;

    // A new key: 32 random bytes as 64 hex digits. Only its hash is stored.
    std::string issueKey(const std::string &origin);
    bool isValid(const std::string &key);
    bool storeReport(const std::string &key, const std::string &action, const std::string &message,
                     const std::string &userMessage);
    int keyCount();
    Report lastReport();

private:
    void exec(const char *sql);
    sqlite3 *m_db = nullptr;
    std::mutex m_mutex;
};
