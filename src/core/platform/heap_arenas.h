#pragma once

/// Keeps the whole process on the C library's one main heap arena. glibc gives each thread that
/// allocates its own arena, up to eight per core; the render thread and the pool threads that
/// decode pictures each hold one, and what is freed in one arena is never reused by another.
/// Measured with a 10,000-message conversation under Xvfb (bench_chat_screen): 5 to 11 MB less
/// after scrolling it end to end, up to 45 MB less after opening it five times, with the same
/// frame times. Call before any thread starts.
void limitHeapArenas();
