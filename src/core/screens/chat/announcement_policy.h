#pragma once

// When read-aloud (our own speech) and a screen reader would talk at the same time, which one
// gives way. Qt tells us two things: whether read-aloud is speaking, and whether a screen reader
// listens (QAccessible::isActive()); it does not tell when the screen reader has finished.
//
// - A new answer while read-aloud speaks is held back and announced when the speech ends: the
//   user asked to hear that message and an answer cutting into it would garble both.
// - Something the user just did (a notice about their own action) while read-aloud speaks and a
//   screen reader listens: read-aloud stops, as the user has moved on and expects to hear about
//   the action. With no screen reader listening, the announcement reaches no one, so read-aloud
//   goes on.
// - Otherwise the announcement goes out at once.
struct AnnouncementPolicy
{
    enum class Source {
        NewAnswer,  ///< an answer (or a failure in its place) arrived in the conversation
        UserAction, ///< the outcome of something the user did
    };
    struct Decision
    {
        bool announceNow = false;
        /// Keep the text and announce it when read-aloud ends.
        bool holdBack = false;
        bool stopReadAloud = false;
        bool operator==(const Decision &) const = default;
    };

    static Decision decide(Source source, bool readAloudSpeaking, bool screenReaderActive);
};
