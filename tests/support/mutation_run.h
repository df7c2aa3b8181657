#pragma once

#include "reply_mutations.h"

#include <QString>

// Runs one reply-mutation case the way the user meets it: a chat screen signed in with a known
// key, the action started as the view starts it, the broken reply played by a raw loopback
// server; then looks at what the screen did.
namespace ReplyMutations {

inline constexpr const char *kApiKey = "sk-mut_Key.7~x";

struct Outcome
{
    bool ended = false;            // the busy state was clear at the end, within the bound
    bool visible = false;          // a notice, or a new bot message that says something
    bool keyShown = false;         // the key in a notice, a message or a debug line
    bool redirectFollowed = false; // the other server of a redirect was asked
    bool blankBubble = false;      // a new bot message with neither text nor a picture
    qint64 elapsedMs = 0;
    QString seen; // the notices and new messages, for a failure report

    /// "" when the case went right, else what went wrong.
    QString problem() const;
};

/// The longest a case may take to end: the request timeout and five seconds more.
int boundMs(int timeoutSeconds);

/// Runs `c` with a request timeout of `timeoutSeconds`; spins the event loop until it ends.
Outcome runCase(const Case &c, int timeoutSeconds);

} // namespace ReplyMutations
