#pragma once

#include "model/chat_message.h"

// The versions of one answer. A regenerated answer becomes a version of the message it
// regenerates instead of a message of its own. The version shown is the message itself ("text",
// "image", "viewMode", "ended" as ever), so everything that reads a message, and a build that
// knows nothing of versions, sees the one chosen last. The others live in one member that older
// builds keep untouched among those they do not read:
//
//   "versions": {"shown": 1, "others": [{"text": "...", "viewMode": "markdown"}, ...]}
//
// "shown" is the 0-based place of the message's own content among all versions, "others" the
// rest in their order, each with the content members of a message (those set, in a message's
// member order). A message with one version carries no such member.
class AnswerVersions
{
public:
    static constexpr const char *kMember = "versions";
    static constexpr const char *kShown = "shown";
    static constexpr const char *kOthers = "others";

    /// How many versions `message` has: 1 without the member (or with one this build cannot read).
    static int count(const ChatMessage &message);
    /// The 0-based place of the version shown.
    static int shown(const ChatMessage &message);
    /// Whether new versions can be added: false only when the member holds something this build
    /// cannot read, which is then left as it is.
    static bool canAdd(const ChatMessage &message);
    /// Adds `answer`'s content as the newest version and shows it; false when !canAdd().
    static bool add(ChatMessage &message, const ChatMessage &answer);
    /// Shows version `index`; false when there is no such version.
    static bool show(ChatMessage &message, int index);
    /// Drops the version shown (a failed answer about to be replaced) and shows the one before it
    /// (the first when it was the first); false when it is the only one.
    static bool dropShown(ChatMessage &message);
};
