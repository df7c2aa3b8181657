#pragma once

// Whether a tray icon is there to come back through. Asking the desktop for a tray takes Qt
// Widgets, which only the tray module loads, and the program loads it only when close-to-tray
// is on at start. Until the program says (tests, command-line runs) a tray is taken to be there.
class SystemTray
{
public:
    enum class State {
        Shown,      // the tray icon is shown
        Missing,    // wanted at start, but the desktop has no tray (or the module is missing)
        NotStarted, // close-to-tray was off at start: no tray this run, asking would need a restart
    };
    static State state();
    static void setState(State state);
    static bool isAvailable() { return state() == State::Shown; }
};
