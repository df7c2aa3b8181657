/*
 * Signs out, then navigates only if the same screen still stands after the wait; an exception from
 * the sign-out skips the navigation.
 */
#include "helper.h"

#include "app/navigator.h"
#include "auth/auth_service.h"

QCoro::Task<> Helper::logout(int screenToken)
{
    co_await AuthService::logoutUser();
    if (Navigator::instance()->isShown(screenToken))
        Navigator::instance()->showSignIn();
}
