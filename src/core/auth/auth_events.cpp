/*
 * Hands every caller the same parentless object, so emitters and listeners meet.
 */
#include "auth_events.h"

AuthEvents *AuthEvents::instance()
{
    static auto *events = new AuthEvents;
    return events;
}
