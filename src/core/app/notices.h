#pragma once

// How long a transient notice stays at the bottom of the window.
inline constexpr int kNoticeDurationMs = 4000;
