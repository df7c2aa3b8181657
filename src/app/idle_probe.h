#pragma once

class QQuickWindow;

// For the idle benchmark: QUILLMATE_IDLE_PROBE_SECONDS=N lets the window settle for fifteen
// seconds after its first frame, then counts for N seconds what runs while nobody touches it
// (timer events by receiver class, frames drawn, CPU time of the process), prints one "IDLE ..."
// line and quits.
namespace IdleProbe {
void startIfRequested(QQuickWindow *window);
}
