#pragma once

#include <QObject>

#include <qcorotask.h>

// Which top-level screen is shown. The app routes here: start-up chooses the first screen, and
// the sign-in events decide which screen follows. A screen's state remembers the token it was
// created under, so "is my screen still shown" is a token compare.
class Navigator : public QObject
{
    Q_OBJECT
    /// The screen the window shows now.
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    /// Grows by one on every replacement; a screen created under an older token has been discarded.
    Q_PROPERTY(int token READ token NOTIFY screenChanged)
    /// Why start-up could not read the stored key (e.g. no keyring is available); "" when it could.
    /// The sign-in screen shows it.
    Q_PROPERTY(QString startupError READ startupError NOTIFY startupErrorChanged)
    /// A message for the user about the saved data found at start (e.g. an unreadable preference
    /// file that was set aside); "" when there is nothing to say. The window shows it once.
    Q_PROPERTY(QString startupNotice READ startupNotice NOTIFY startupNoticeChanged)
    /// True while the start waits for a command-line Quillmate (--ask, --import) that writes the
    /// saved conversations: the window shows its frame and says so, then routes.
    Q_PROPERTY(bool waitingForCommand READ waitingForCommand NOTIFY waitingForCommandChanged)

public:
    enum Screen { Starting, SignIn, Chat };
    Q_ENUM(Screen)

    static Navigator *instance();

    Screen screen() const { return m_screen; }
    int token() const;
    /// True while the screen created under `token` is still the one shown.
    bool isShown(int token) const { return token == this->token(); }
    QString startupError() const { return m_startupError; }
    QString startupNotice() const { return m_startupNotice; }
    bool waitingForCommand() const { return m_waitingForCommand; }
    void setWaitingForCommand(bool waiting);

    /// Start-up routing: shows the spinner until the stored key has been read, then a screen.
    QCoro::Task<> route();
    /// The first screen for the stored key: Chat for a non-empty key, SignIn otherwise.
    static QCoro::Task<Screen> getInitialScreen();

    /// Replace whatever is shown with a new chat screen.
    Q_INVOKABLE void showChat() { replace(Chat); }
    /// Replace whatever is shown with a new sign-in screen.
    Q_INVOKABLE void showSignIn() { replace(SignIn); }
    /// Back to the start state (tests).
    void reset();
    /// The notice has been shown; forget it.
    Q_INVOKABLE void clearStartupNotice();

Q_SIGNALS:
    void screenChanged();
    void startupErrorChanged();
    void startupNoticeChanged();
    void waitingForCommandChanged();

private:
    explicit Navigator(QObject *parent = nullptr);
    void replace(Screen screen);
    void setStartupError(const QString &text);
    void setStartupNotice(const QString &text);

    Screen m_screen = Starting;
    QString m_startupError;
    QString m_startupNotice;
    bool m_waitingForCommand = false;
};
