#pragma once

// Whether the desktop shows a system tray. Asking takes Qt Widgets, which only the program links:
// it says so once at start. Until then (tests, command-line runs) a tray is taken to be there.
class SystemTray
{
public:
    static bool isAvailable() { return available(); }
    static void setAvailable(bool shown) { available() = shown; }

private:
    static bool &available()
    {
        static bool shown = true;
        return shown;
    }
};
