/*
 * Picks who speaks from three inputs and keeps no state; announceNow and holdBack are never both
 * true.
 */
#include "screens/chat/announcement_policy.h"

AnnouncementPolicy::Decision AnnouncementPolicy::decide(Source source, bool readAloudSpeaking,
                                                        bool screenReaderActive)
{
    Decision decision;
    if (!readAloudSpeaking) {
        decision.announceNow = true;
        return decision;
    }
    if (source == Source::NewAnswer) {
        decision.holdBack = true;
        return decision;
    }
    // Reached only by a user action while read-aloud speaks.
    decision.announceNow = true;
    decision.stopReadAloud = screenReaderActive;
    return decision;
}
