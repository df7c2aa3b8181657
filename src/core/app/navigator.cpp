#include "navigator.h"

#include "auth/auth_events.h"
#include "auth/auth_service.h"
#include "screens/screen_token.h"
#include "storage/preference_store.h"

Navigator *Navigator::instance()
{
    static auto *navigator = new Navigator;
    return navigator;
}

Navigator::Navigator(QObject *parent) : QObject(parent)
{
    connect(AuthEvents::instance(), &AuthEvents::signedIn, this, &Navigator::showChat);
    connect(AuthEvents::instance(), &AuthEvents::signedOut, this, &Navigator::showSignIn);
}

int Navigator::token() const
{
    return ScreenToken::current();
}

void Navigator::replace(Screen screen)
{
    m_screen = screen;
    ScreenToken::advance();
    Q_EMIT screenChanged();
}

QCoro::Task<Navigator::Screen> Navigator::getInitialScreen()
{
    const std::optional<QString> key = co_await AuthService::getApiKey();
    co_return (key && !key->isEmpty()) ? Chat : SignIn;
}

QCoro::Task<> Navigator::route()
{
    const int startToken = token();
    // The keyring is asked first: its answer comes over D-Bus while the preference file is read
    // on its worker (PreferenceStore::loadInBackground) and the window loads.
    Screen first = SignIn;
    try {
        first = co_await getInitialScreen();
        setStartupError({});
    } catch (const std::exception &e) {
        // Still the sign-in screen, but the user learns why (no keyring, unreadable store)
        // instead of being sent back to sign in again and again.
        setStartupError(QString::fromUtf8(e.what()));
        first = SignIn;
    } catch (...) {
        setStartupError(tr("The stored sign-in could not be read."));
        first = SignIn;
    }
    // The screen comes at once, also while the preference file is still being read (the chat
    // screen shows its frame and fills in when the file is there); the window says when the
    // file had to be set aside as soon as that is known.
    PreferenceStore *prefs = PreferenceStore::instance();
    const auto noteProblem = [this, prefs] { setStartupNotice(prefs->loadProblem()); };
    if (prefs->isLoaded())
        noteProblem();
    else
        connect(prefs, &PreferenceStore::loaded, this, noteProblem, Qt::SingleShotConnection);
    if (startToken == token())
        replace(first);
}

void Navigator::reset()
{
    setStartupError({});
    setStartupNotice({});
    setWaitingForCommand(false);
    replace(Starting);
}

void Navigator::clearStartupNotice()
{
    setStartupNotice({});
}

void Navigator::setWaitingForCommand(bool waiting)
{
    if (m_waitingForCommand == waiting)
        return;
    m_waitingForCommand = waiting;
    Q_EMIT waitingForCommandChanged();
}

void Navigator::setStartupError(const QString &text)
{
    if (m_startupError == text)
        return;
    m_startupError = text;
    Q_EMIT startupErrorChanged();
}

void Navigator::setStartupNotice(const QString &text)
{
    if (m_startupNotice == text)
        return;
    m_startupNotice = text;
    Q_EMIT startupNoticeChanged();
}
