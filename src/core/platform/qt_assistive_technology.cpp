/*
 * Asks QAccessible anew on each call and keeps no copy of the answer.
 */
#include "platform/qt_assistive_technology.h"

#include <QAccessible>

bool QtAssistiveTechnology::isActive() const
{
    return QAccessible::isActive();
}
