#include "chat_storage.h"

#include "storage/lazy_string.h"
#include "storage/preference_store.h"

namespace {
QString documentKey(const QString &id)
{
    return QStringLiteral("session_") + id;
}
const QString kAllSessions = QStringLiteral("all_sessions");

nlohmann::ordered_json parseDocument(const QString &text)
{
    auto doc = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw ChatStorageError("The stored session is not valid JSON");
    auto messages = doc.find("messages");
    auto title = doc.find("title");
    if (messages == doc.end() || !messages->is_array() || title == doc.end() || !title->is_string())
        throw ChatStorageError("The stored session lacks its messages or title");
    for (const auto &m : *messages) {
        if (!m.is_object())
            throw ChatStorageError("A stored message is not an object");
    }
    return doc;
}
} // namespace

std::string ChatStorage::sessionDocument(const ChatMessages &messages, const QString &title)
{
    // Written by hand rather than through a json object so that no record (and no image in it)
    // is copied: "messages" then "title", compact, non-ASCII as itself.
    std::string out = "{\"messages\":[";
    bool first = true;
    for (const ChatMessage &m : messages) {
        if (!first)
            out += ',';
        first = false;
        out += m.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    out += "],\"title\":";
    out += nlohmann::ordered_json(title.toStdString()).dump();
    out += '}';
    return out;
}

QCoro::Task<> ChatStorage::saveSession(QString sessionId, ChatMessages messages, QString title)
{
    PreferenceStore *prefs = PreferenceStore::instance();
    // The document is made from this snapshot by the store's writer, off the UI thread; a read of
    // the key makes it on demand. The list is shared, not copied, until the conversation changes.
    prefs->setLazyString(documentKey(sessionId),
                         std::make_shared<const LazyString>(
                             [messages = std::move(messages), title = std::move(title)] {
                                 return sessionDocument(messages, title);
                             }));
    QStringList all = prefs->getStringList(kAllSessions).value_or(QStringList {});
    if (!all.contains(sessionId)) {
        all.append(sessionId);
        prefs->setStringList(kAllSessions, all);
    }
    co_return;
}

QCoro::Task<ChatMessages> ChatStorage::loadSession(QString sessionId)
{
    const std::optional<QString> text = PreferenceStore::instance()->getString(documentKey(sessionId));
    ChatMessages out;
    if (!text)
        co_return out;
    const auto doc = parseDocument(*text);
    for (const auto &m : doc["messages"])
        out.append(m);
    co_return out;
}

QCoro::Task<QStringList> ChatStorage::getAllSessions()
{
    co_return PreferenceStore::instance()->getStringList(kAllSessions).value_or(QStringList {});
}

QCoro::Task<QString> ChatStorage::getSessionTitle(QString sessionId)
{
    const std::optional<QString> text = PreferenceStore::instance()->getString(documentKey(sessionId));
    if (!text)
        co_return QStringLiteral("New Chat");
    co_return QString::fromStdString(parseDocument(*text)["title"].get<std::string>());
}

QCoro::Task<> ChatStorage::clearSession(QString sessionId)
{
    PreferenceStore *prefs = PreferenceStore::instance();
    prefs->remove(documentKey(sessionId));
    QStringList all = prefs->getStringList(kAllSessions).value_or(QStringList {});
    all.removeOne(sessionId);
    prefs->setStringList(kAllSessions, all);
    co_return;
}
