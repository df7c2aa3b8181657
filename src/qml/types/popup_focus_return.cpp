#include "popup_focus_return.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

namespace {

bool usable(const QQuickItem *item)
{
    return item && item->isVisible() && item->isEnabled();
}

bool isButton(const QQuickItem *item)
{
    return item && item->inherits("QQuickAbstractButton");
}

// A text box of several lines, where Enter starts a new line.
bool isMultiLineField(const QQuickItem *item)
{
    return item && item->inherits("QQuickTextEdit") && !item->property("readOnly").toBool();
}

// The control `item` belongs to when it is of class `className` or inside one (a spin box's
// text, for example).
QQuickItem *enclosing(QQuickItem *item, const char *className)
{
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (p->inherits(className))
            return p;
    }
    return nullptr;
}

// Presses `button` the way Space does: pressed, released, then clicked (or toggled, or a menu
// entry triggered), with the button's own rules for each.
void press(QQuickItem *button)
{
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(button, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(button, &up);
}

} // namespace

PopupFocusReturn::PopupFocusReturn(QObject *parent)
    : QObject(parent)
{
    all().append(this);
}

PopupFocusReturn::~PopupFocusReturn()
{
    all().removeOne(this);
}

QList<PopupFocusReturn *> &PopupFocusReturn::all()
{
    static QList<PopupFocusReturn *> followers;
    return followers;
}

void PopupFocusReturn::setPopup(QObject *popup)
{
    if (popup == m_popup)
        return;
    if (m_popup)
        disconnect(m_popup, nullptr, this, nullptr);
    m_popup = popup;
    if (m_popup) {
        connect(m_popup, SIGNAL(aboutToShow()), this, SLOT(remember()));
        connect(m_popup, SIGNAL(closed()), this, SLOT(giveBack()));
    }
    Q_EMIT popupChanged();
}

void PopupFocusReturn::setDefaultButton(QQuickItem *button)
{
    if (button == m_defaultButton)
        return;
    m_defaultButton = button;
    Q_EMIT defaultButtonChanged();
}

void PopupFocusReturn::setInitialFocus(QQuickItem *item)
{
    if (item == m_initialFocus)
        return;
    m_initialFocus = item;
    Q_EMIT initialFocusChanged();
}

void PopupFocusReturn::remember()
{
    QQuickWindow *window = popupWindow();
    QQuickItem *focused = window ? window->activeFocusItem() : nullptr;
    if (focused && (insidePopup(focused) || focused == window->contentItem()))
        focused = nullptr;
    m_returnTo = focused;
    Q_EMIT returnToChanged();

    if (m_watchedWindow != window) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window;
        if (window)
            window->installEventFilter(this);
    }
    // aboutToShow comes before the popup is visible and before Qt gives it focus: choose once
    // open() has done its part.
    QTimer::singleShot(0, this, &PopupFocusReturn::focusInside);
}

void PopupFocusReturn::giveBack()
{
    if (m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = nullptr;
    }
    QQuickItem *target = resolve(m_returnTo);
    // A closed popup's item has left the window: ask the item that gets focus back.
    QQuickWindow *window = target ? target->window() : nullptr;
    if (!target || !window || !target->isVisible() || !target->isEnabled())
        return;
    QQuickItem *now = window->activeFocusItem();
    // Qt's own fallback puts focus on the root or on a scope around the item; anything else
    // was chosen by what the popup did.
    const bool fallback = !now || now == window->contentItem() || insidePopup(now) || now->isAncestorOf(target)
        || now == target;
    if (fallback)
        target->forceActiveFocus(Qt::PopupFocusReason);
}

bool PopupFocusReturn::isOpen() const
{
    return m_popup && m_popup->property("visible").toBool();
}

void PopupFocusReturn::focusInside()
{
    QQuickWindow *window = popupWindow();
    if (!window || !isOpen())
        return;
    // Menus move between their entries with the arrow keys and highlight them on their own.
    if (m_popup->inherits("QQuickMenu"))
        return;
    // Chosen afresh at every opening: Qt would give focus back to the control that had it when
    // the popup last closed (a form's second field), and a form starts again at its first.
    QQuickItem *target = usable(m_initialFocus) ? m_initialFocus.data() : nullptr;
    const QList<QQuickItem *> stops = target ? QList<QQuickItem *>() : tabStops();
    for (QQuickItem *stop : stops) {
        if (target)
            break;
        if (!isButton(stop))
            target = stop;
    }
    if (!target && usable(m_defaultButton))
        target = m_defaultButton;
    if (!target && !stops.isEmpty())
        target = stops.constFirst();
    // Given as by Tab, so that the ring shows where the keys now go. A control that has focus
    // already keeps its reason: set it as the keyboard's.
    if (target && target->hasActiveFocus()) {
        const QVariant visual = target->property("visualFocus");
        if (visual.isValid() && !visual.toBool())
            target->setProperty("focusReason", QVariant::fromValue(Qt::TabFocusReason));
    } else if (target) {
        target->forceActiveFocus(Qt::TabFocusReason);
    }
    else if (QQuickItem *root = popupItem())
        root->forceActiveFocus(Qt::PopupFocusReason);
}

QList<QQuickItem *> PopupFocusReturn::tabStops() const
{
    QList<QQuickItem *> stops;
    QQuickItem *root = popupItem();
    if (!root)
        return stops;
    // The popup's item fences Tab in: its chain comes back round to the first control.
    QQuickItem *item = root;
    for (int guard = 0; guard < 500; ++guard) {
        item = item->nextItemInFocusChain(true);
        if (!item || item == root || stops.contains(item))
            break;
        if (insidePopup(item) && usable(item))
            stops.append(item);
    }
    return stops;
}

bool PopupFocusReturn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_watchedWindow || event->type() != QEvent::KeyPress || !isOpen())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    QQuickItem *focused = m_watchedWindow->activeFocusItem();
    // Focus in another popup above this one (a drop-down's list, a question asked on top):
    // Enter is that one's.
    if (!focused || !insidePopup(focused))
        return false;
    return handleEnter(key, focused);
}

bool PopupFocusReturn::handleEnter(const QKeyEvent *key, QQuickItem *focused)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier)
        return pressDefault();
    // Shift+Enter and the like mean something else to the field that has them.
    if (modifiers != Qt::NoModifier || isMultiLineField(focused))
        return false;
    if (isButton(focused)) {
        press(focused);
        return true;
    }
    // An open drop-down takes its highlighted entry; a spin box takes the number typed.
    if (QQuickItem *combo = enclosing(focused, "QQuickComboBox")) {
        const QObject *list = combo->property("popup").value<QObject *>();
        if (list && list->property("visible").toBool())
            return false;
    }
    if (enclosing(focused, "QQuickSpinBox"))
        return false;
    return pressDefault();
}

bool PopupFocusReturn::pressDefault()
{
    if (!usable(m_defaultButton))
        return false;
    press(m_defaultButton);
    return true;
}

// A popup opened from an entry of another that has closed since (a menu's item opening a
// sheet): focus goes where that one would have given it back.
QQuickItem *PopupFocusReturn::resolve(QQuickItem *target) const
{
    for (int hops = 0; target && !target->isVisible() && hops < 8; ++hops) {
        const PopupFocusReturn *owner = nullptr;
        for (const PopupFocusReturn *follower : all()) {
            if (follower != this && follower->insidePopup(target))
                owner = follower;
        }
        if (!owner)
            break;
        target = owner->m_returnTo;
    }
    return target;
}

QQuickItem *PopupFocusReturn::popupItem() const
{
    auto *content = m_popup ? m_popup->property("contentItem").value<QQuickItem *>() : nullptr;
    return content ? content->parentItem() : nullptr;
}

QQuickWindow *PopupFocusReturn::popupWindow() const
{
    QQuickItem *item = popupItem();
    return item ? item->window() : nullptr;
}

bool PopupFocusReturn::insidePopup(const QQuickItem *item) const
{
    QQuickItem *root = popupItem();
    return root && (item == root || root->isAncestorOf(item));
}
