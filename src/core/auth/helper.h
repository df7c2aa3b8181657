#pragma once

#include <qcorotask.h>

// Sign out and leave the chat.
class Helper
{
public:
    /// Awaits AuthService::logoutUser(), then shows the sign-in screen if the screen created
    /// under `screenToken` (Navigator) is still shown.
    static QCoro::Task<> logout(int screenToken);
};
