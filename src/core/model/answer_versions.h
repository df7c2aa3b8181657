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
//
// An answer a tool made can be several messages (a progress line and the report, an article and
// its pictures). Such a version is shown as those messages in the conversation, the member on the
// last of them, and "shownBefore" counts the messages above it that belong to it; a version
// not shown keeps the messages before its last one, whole records, in its entry's "before":
//
//   "versions": {"shown": 0, "others": [{"text": "...", "before": [{"role": "bot", ...}]}],
//                "shownBefore": 1}
//
// Both are left out when there is nothing to count, so answers of one message are stored as
// before. A build that knows nothing of versions shows the messages in the list, which are the
// version chosen last, and keeps the member untouched.
class AnswerVersions
{
public:
    static constexpr const char *kMember = "versions";
    static constexpr const char *kShown = "shown";
    static constexpr const char *kOthers = "others";
    static constexpr const char *kShownBefore = "shownBefore";
    static constexpr const char *kBefore = "before";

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

    /// How many messages right above `message` belong to the version it shows (0: it alone).
    static int shownBefore(const ChatMessage &message);

    // The same on a whole conversation, for versions of several messages. `row` is the answer's
    // last message, the one that carries the member; each returns the row of that message once
    // done (the rows from the answer's first one on may have changed), -1 when nothing changed.
    /// Makes `answer` (one message or more) the newest version of the answer shown in rows
    /// `first`..`row`, and shows it in their place.
    static int addIn(ChatMessages &messages, int first, int row, const ChatMessages &answer);
    /// Shows version `index` of the answer whose last message is `row`.
    static int showIn(ChatMessages &messages, int row, int index);
    /// dropShown() for the answer whose last message is `row`.
    static int dropShownIn(ChatMessages &messages, int row);
};
