#pragma once

// Exposes the sign-in screen's state to QML.

#include "screens/sign_in/sign_in_screen_state.h"

#include <QtQml/qqmlregistration.h>

struct SignInScreenStateForeign
{
    Q_GADGET
    QML_FOREIGN(SignInScreenState)
    QML_NAMED_ELEMENT(SignInScreenState)
};
