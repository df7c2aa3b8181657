#include "chat_storage.h"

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
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["messages"] = nlohmann::ordered_json::array();
    for (const ChatMessage &m : messages)
        doc["messages"].push_back(m);
    doc["title"] = title.toStdString();
    return doc.dump();
}

QCoro::Task<> ChatStorage::saveSession(QString sessionId, ChatMessages messages, QString title)
{
    PreferenceStore *prefs = PreferenceStore::instance();
    prefs->setString(documentKey(sessionId),
                     QString::fromStdString(sessionDocument(messages, title)));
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
