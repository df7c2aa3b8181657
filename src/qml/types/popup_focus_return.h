#pragma once

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// The keyboard side of a popup (dialog, sheet, drawer, menu), one mechanism for all of them.
//
// When it opens, focus goes inside it, shown by the focus ring: to `initialFocus`, else its first
// field, else `defaultButton`, else its first control. Qt Quick leaves a popup without `focus`
// unfocused, so the keys went on typing into the composer behind a dialog.
//
// While it is open, Enter presses the focused button, else the default button; in a multi-line
// field Enter stays a line break and Ctrl+Enter presses the default button.
//
// When it closes, focus goes back to the item that had it when the popup opened. Qt Quick itself
// hands it to the window's root, which leaves a keyboard user at the start of the tab chain. Focus
// that the popup's action moved on purpose (to an item outside the popup) is left where it is.
class PopupFocusReturn : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The popup to follow (any Popup: it needs aboutToShow(), closed() and contentItem).
    Q_PROPERTY(QObject *popup READ popup WRITE setPopup NOTIFY popupChanged)
    /// The item focus goes back to (read by tests).
    Q_PROPERTY(QQuickItem *returnTo READ returnTo NOTIFY returnToChanged)
    /// The button Enter presses when focus is not on a button (the one meant most often).
    Q_PROPERTY(QQuickItem *defaultButton READ defaultButton WRITE setDefaultButton NOTIFY defaultButtonChanged)
    /// The item that takes focus when the popup opens, instead of the first field.
    Q_PROPERTY(QQuickItem *initialFocus READ initialFocus WRITE setInitialFocus NOTIFY initialFocusChanged)

public:
    explicit PopupFocusReturn(QObject *parent = nullptr);
    ~PopupFocusReturn() override;

    QObject *popup() const { return m_popup; }
    void setPopup(QObject *popup);
    QQuickItem *returnTo() const { return m_returnTo; }
    QQuickItem *defaultButton() const { return m_defaultButton; }
    void setDefaultButton(QQuickItem *button);
    QQuickItem *initialFocus() const { return m_initialFocus; }
    void setInitialFocus(QQuickItem *item);

Q_SIGNALS:
    void popupChanged();
    void returnToChanged();
    void defaultButtonChanged();
    void initialFocusChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void remember();
    void giveBack();

private:
    static QList<PopupFocusReturn *> &all();
    QQuickItem *resolve(QQuickItem *target) const;
    QQuickItem *popupItem() const;
    QQuickWindow *popupWindow() const;
    bool insidePopup(const QQuickItem *item) const;
    bool isOpen() const;

    void focusInside();
    /// The popup's controls in tab order.
    QList<QQuickItem *> tabStops() const;
    bool handleEnter(const QKeyEvent *key, QQuickItem *focused);
    bool pressDefault();

    QPointer<QObject> m_popup;
    QPointer<QQuickItem> m_returnTo;
    QPointer<QQuickItem> m_defaultButton;
    QPointer<QQuickItem> m_initialFocus;
    QPointer<QQuickWindow> m_watchedWindow;
};
