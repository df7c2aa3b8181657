#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

// One message of the conversation. A stored record holds the members "role", "text", "image"
// (base64 of one picture) and "viewMode", each only when set, in that order; members this build
// does not read (or whose value has an unexpected type) are kept in `extra` and written back
// after them, so nothing a record held is lost on the next save. A record read in another member
// order remembers it, so that the file is written back byte for byte.
struct ChatMessage
{
    static constexpr const char *kUser = "user";
    static constexpr const char *kBot = "bot";
    static constexpr const char *kMarkdown = "markdown";
    static constexpr const char *kRaw = "raw";
    /// "ended": how a streamed answer that did not run to its end stopped. Older builds keep the
    /// member untouched in `extra`, so the record stays valid for them.
    static constexpr const char *kEnded = "ended";
    static constexpr const char *kEndedStopped = "stopped"; ///< the user stopped it
    static constexpr const char *kEndedCutOff = "cutOff";   ///< the network or the timeout cut it

    std::optional<QString> role;     // "user" or "bot"; anything else is drawn as bot
    std::optional<QString> text;
    std::optional<QByteArray> image; // base64 text, as stored
    std::optional<QString> viewMode; // "markdown" or "raw"
    nlohmann::ordered_json extra = nlohmann::ordered_json::object();
    std::vector<std::string> memberOrder; // empty: the order above

    /// {"role": "user", "text": text}
    static ChatMessage user(const QString &text);
    /// {"role": "bot", "text": text}
    static ChatMessage bot(const QString &text);
    /// {"role": "bot", "text": text, "viewMode": "markdown"}
    static ChatMessage markdown(const QString &text);
    /// {"role": "bot", "image": base64}
    static ChatMessage picture(const QByteArray &base64);

    bool isUser() const { return role == QLatin1String(kUser); }
    bool isMarkdown() const { return viewMode == QLatin1String(kMarkdown); }
    bool hasImage() const { return image.has_value(); }
    /// "stopped", "cutOff", or "" for an answer that arrived whole.
    QString ended() const;
    /// Marks a partial answer (kEndedStopped or kEndedCutOff).
    void setEnded(const char *how);
    /// The text, "" when there is none.
    QString textOrEmpty() const { return text.value_or(QString()); }

    /// The stored record.
    nlohmann::ordered_json toJson() const;
    /// A stored record; throws std::invalid_argument when `record` is not an object.
    static ChatMessage fromJson(const nlohmann::ordered_json &record);

    bool operator==(const ChatMessage &other) const;
};
using ChatMessages = QList<ChatMessage>;
