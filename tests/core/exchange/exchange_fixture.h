/*
 * Reads the fixture conversation from disk anew on each call and converts it to the type the
 * exporters take, so a test may change its copy freely.
 */
#pragma once

#include "exchange/conversation_export.h"

#include <QFile>
#include <QString>

// The fixture conversation (markdown, a picture, non-ASCII text, hostile markup) and the goldens.
namespace ExchangeFixture {
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    // Aborts the whole run, so a missing fixture cannot pass for empty content.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Cannot read %s", qPrintable(path));
    return file.readAll();
}

inline QString dataPath(const QString &name)
{
    return QStringLiteral(EXCHANGE_TEST_DATA) + QLatin1Char('/') + name;
}

inline ConversationExport::Conversation conversation()
{
    const auto doc = nlohmann::ordered_json::parse(readFile(dataPath(QStringLiteral("data/fixture_conversation.json"))).toStdString());
    ConversationExport::Conversation c;
    c.id = QString::fromStdString(doc["id"].get<std::string>());
    c.title = QString::fromStdString(doc["title"].get<std::string>());
    // Messages keep the order of the file, which tests rely on when addressing them by index.
    for (const auto &m : doc["messages"])
        c.messages.append(ChatMessage::fromJson(m));
    return c;
}
} // namespace ExchangeFixture
