#pragma once

#include <QObject>
#include <QPointer>

class QQmlEngine;
class QQuickWindow;

// The small window of `quillmate --quick-ask`, made the first time it is asked for and kept
// (hidden) after: a later shortcut shows it at once. It asks through the main window's chat
// screen, so the main window exists even when only this window shows.
class QuickAskWindow : public QObject
{
    Q_OBJECT
public:
    explicit QuickAskWindow(QQmlEngine *engine, QObject *parent = nullptr);
    ~QuickAskWindow() override;

    /// Whether this run was started for the quick-ask window alone: closing it then ends the
    /// run, unless the main window has been shown meanwhile or stays in the tray.
    void setOnlyWindow(bool only) { m_onlyWindow = only; }

public Q_SLOTS:
    /// Shows the window afresh (empty line, new conversation), in front, with the focus.
    void show();

private:
    void closed();
    void quitWhenIdle();

    QQmlEngine *m_engine = nullptr;
    QPointer<QQuickWindow> m_window;
    bool m_onlyWindow = false;
};
