#pragma once

#include <QObject>

#include <qcorotask.h>

// Which top-level screen is shown. Screens replace one another through this object; a screen's
// state remembers the token it was created under, so "is my screen still shown" is a token compare.
class Navigator : public QObject
{
    Q_OBJECT
    /// The screen the window shows now.
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    /// Grows by one on every replacement; a screen created under an older token has been discarded.
    Q_PROPERTY(int token READ token NOTIFY screenChanged)

public:
    enum Screen { Starting, SignIn, Chat };
    Q_ENUM(Screen)

    static Navigator *instance();

    Screen screen() const { return m_screen; }
    int token() const { return m_token; }
    /// True while the screen created under `token` is still the one shown.
    bool isShown(int token) const { return token == m_token; }

    /// Start-up routing: shows the spinner until the stored key has been read, then a screen.
    QCoro::Task<> route();
    /// The first screen for the stored key: Chat for a non-empty key, SignIn otherwise.
    static QCoro::Task<Screen> getInitialScreen();

    /// Replace whatever is shown with a new chat screen.
    Q_INVOKABLE void showChat() { replace(Chat); }
    /// Replace whatever is shown with a new sign-in screen.
    Q_INVOKABLE void showSignIn() { replace(SignIn); }
    /// Back to the start state (tests).
    void reset() { replace(Starting); }

Q_SIGNALS:
    void screenChanged();

private:
    explicit Navigator(QObject *parent = nullptr) : QObject(parent) { }
    void replace(Screen screen);

    Screen m_screen = Starting;
    int m_token = 0;
};
