#include "navigator.h"

#include "auth/auth_service.h"

Navigator *Navigator::instance()
{
    static auto *navigator = new Navigator;
    return navigator;
}

void Navigator::replace(Screen screen)
{
    m_screen = screen;
    ++m_token;
    Q_EMIT screenChanged();
}

QCoro::Task<Navigator::Screen> Navigator::getInitialScreen()
{
    const std::optional<QString> key = co_await AuthService::getApiKey();
    co_return (key && !key->isEmpty()) ? Chat : SignIn;
}

QCoro::Task<> Navigator::route()
{
    const int startToken = m_token;
    Screen first = SignIn;
    try {
        first = co_await getInitialScreen();
    } catch (...) {
        // A store that cannot be read routes to the sign-in screen, silently.
        first = SignIn;
    }
    if (startToken == m_token)
        replace(first);
}
