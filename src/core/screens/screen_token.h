#pragma once

// Which top-level screen is shown, as a number that grows with every replacement. A screen
// remembers the number it was created under; once the app has replaced it, its late results
// (notices, a route to another screen) are dropped.
namespace ScreenToken {
int current();
void advance();
inline bool isCurrent(int token)
{
    return token == current();
}
} // namespace ScreenToken
