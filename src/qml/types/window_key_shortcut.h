#pragma once

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// A window-wide key that wins over the focused text field. A QML Shortcut loses a key the text
// controls claim for editing: on Linux Ctrl+K is "delete to the end of the line", so the search
// popup's Ctrl+K never fired while the composer had focus. This takes the key press as it
// reaches the window, before any item sees it.
class WindowKeyShortcut : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The key, in portable text ("Ctrl+K").
    Q_PROPERTY(QString sequence READ sequence WRITE setSequence NOTIFY sequenceChanged)
    /// The window whose key presses are watched (Window.window of the item that holds this).
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    /// Off: the key goes to the window's items as usual.
    Q_PROPERTY(bool enabled MEMBER m_enabled NOTIFY enabledChanged)

public:
    explicit WindowKeyShortcut(QObject *parent = nullptr) : QObject(parent) { }

    QString sequence() const { return m_sequence.toString(QKeySequence::PortableText); }
    void setSequence(const QString &sequence)
    {
        m_sequence = QKeySequence::fromString(sequence, QKeySequence::PortableText);
        Q_EMIT sequenceChanged();
    }
    QWindow *window() const { return m_window; }
    void setWindow(QWindow *window)
    {
        if (window == m_window)
            return;
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        if (m_window)
            m_window->installEventFilter(this);
        Q_EMIT windowChanged();
    }

Q_SIGNALS:
    void sequenceChanged();
    void windowChanged();
    void enabledChanged();
    void activated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_enabled || watched != m_window || event->type() != QEvent::KeyPress || m_sequence.isEmpty())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (QKeySequence(key->keyCombination()) != m_sequence)
            return false;
        Q_EMIT activated();
        return true;
    }

private:
    QKeySequence m_sequence;
    QPointer<QWindow> m_window;
    bool m_enabled = true;
};
