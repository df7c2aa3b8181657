#pragma once

class QCoreApplication;

// Ends the event loop normally on SIGTERM, SIGINT and SIGHUP (a session logout, a kill, Ctrl+C),
// so everything pending in the stores is flushed instead of lost with the process.
namespace QuitOnSignal {
void install(QCoreApplication &app);
}
