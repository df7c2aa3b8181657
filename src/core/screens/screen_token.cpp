/*
 * Holds one process-wide counter, starting at 0 and unsynchronised, so for one thread.
 */
#include "screen_token.h"

namespace {
int g_token = 0;
}

int ScreenToken::current()
{
    return g_token;
}

void ScreenToken::advance()
{
    ++g_token;
}
