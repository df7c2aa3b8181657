#pragma once

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// Gives keyboard focus back, when a popup (dialog, sheet, drawer, menu) closes, to the item that
// had it when the popup opened. Qt Quick itself hands it to the window's root, which leaves a
// keyboard user at the start of the tab chain. Focus that the popup's action moved on purpose
// (to an item outside the popup) is left where it is.
class PopupFocusReturn : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The popup to follow (any Popup: it needs aboutToShow(), closed() and contentItem).
    Q_PROPERTY(QObject *popup READ popup WRITE setPopup NOTIFY popupChanged)
    /// The item focus goes back to (read by tests).
    Q_PROPERTY(QQuickItem *returnTo READ returnTo NOTIFY returnToChanged)

public:
    explicit PopupFocusReturn(QObject *parent = nullptr) : QObject(parent) { all().append(this); }
    ~PopupFocusReturn() override { all().removeOne(this); }

    QObject *popup() const { return m_popup; }
    void setPopup(QObject *popup)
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
    QQuickItem *returnTo() const { return m_returnTo; }

Q_SIGNALS:
    void popupChanged();
    void returnToChanged();

private Q_SLOTS:
    void remember()
    {
        QQuickWindow *window = popupWindow();
        QQuickItem *focused = window ? window->activeFocusItem() : nullptr;
        if (focused && (insidePopup(focused) || focused == window->contentItem()))
            focused = nullptr;
        m_returnTo = focused;
        Q_EMIT returnToChanged();
    }
    void giveBack()
    {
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

private:
    static QList<PopupFocusReturn *> &all()
    {
        static QList<PopupFocusReturn *> followers;
        return followers;
    }
    // A popup opened from an entry of another that has closed since (a menu's item opening a
    // sheet): focus goes where that one would have given it back.
    QQuickItem *resolve(QQuickItem *target) const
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
    QQuickItem *popupItem() const
    {
        auto *content = m_popup ? m_popup->property("contentItem").value<QQuickItem *>() : nullptr;
        return content ? content->parentItem() : nullptr;
    }
    QQuickWindow *popupWindow() const
    {
        QQuickItem *item = popupItem();
        return item ? item->window() : nullptr;
    }
    bool insidePopup(QQuickItem *item) const
    {
        QQuickItem *root = popupItem();
        return root && (item == root || root->isAncestorOf(item));
    }

    QPointer<QObject> m_popup;
    QPointer<QQuickItem> m_returnTo;
};
