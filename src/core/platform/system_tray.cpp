/*
 * Keeps one process-wide tray state, Shown until setState() replaces it, for state() to return.
 */
#include "system_tray.h"

namespace {
SystemTray::State &current()
{
    static SystemTray::State state = SystemTray::State::Shown;
    return state;
}
} // namespace

SystemTray::State SystemTray::state()
{
    return current();
}

void SystemTray::setState(State state)
{
    current() = state;
}
