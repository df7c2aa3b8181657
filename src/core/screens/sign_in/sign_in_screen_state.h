#pragma once

#include "auth/sign_in_link.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

struct Settings;
class DeepLinkSource;

// The sign-in screen's state: opens the service's registration page or GitHub's authorisation
// page in the browser, and signs the user in with the API key that comes back by deep link.
class SignInScreenState : public QObject
{
    Q_OBJECT
    /// True while a sign-in page is being opened: both buttons on both tabs are disabled.
    Q_PROPERTY(bool isLaunching READ isLaunching NOTIFY isLaunchingChanged)
    /// The selected tab: 0 "Login", 1 "Register" (both show the same page).
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    /// The service's site name, shown on the second button.
    Q_PROPERTY(QString siteName READ siteName CONSTANT)
    /// Why a received link could not sign in (not a sign-in link, an unsound key, no keyring...);
    /// empty when nothing went wrong.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    /// The system's keyring cannot keep the key (no Secret Service, or it refused): the screen
    /// offers to keep the key for this run only.
    Q_PROPERTY(bool keyringMissing READ keyringMissing NOTIFY keyringMissingChanged)
    /// The user's choice to keep the key in memory only, for this run (CredentialStore). Turned
    /// on after a link whose key could not be stored, it signs in with that key.
    Q_PROPERTY(bool keepKeyForThisRunOnly READ keepKeyForThisRunOnly WRITE setKeepKeyForThisRunOnly
                   NOTIFY keepKeyForThisRunOnlyChanged)

public:
    /// The sign-in screen created now: it belongs to the screen the navigator shows now.
    explicit SignInScreenState(QObject *parent = nullptr);
    ~SignInScreenState() override;

    /// The sign-in screen when it is the one shown; null otherwise.
    static SignInScreenState *shown();

    bool isLaunching() const { return m_isLaunching; }
    int currentTab() const { return m_currentTab; }
    void setCurrentTab(int tab);
    QString siteName() const;
    QString errorMessage() const { return m_errorMessage; }
    bool keyringMissing() const { return m_keyringMissing; }
    bool keepKeyForThisRunOnly() const;
    void setKeepKeyForThisRunOnly(bool on);

    /// Opens the service's registration page.
    Q_INVOKABLE void startLaunchLoginPage();
    /// Opens GitHub's authorisation page.
    Q_INVOKABLE void startSignInWithGitHub();

    QCoro::Task<> launchLoginPage();
    QCoro::Task<> signInWithGitHub();
    /// Takes the start link and listens for links while the screen exists (done by the constructor).
    void initAppLinks();
    /// Signs in with the api_key of a quillmate://auth link; any other link, or a key that is not
    /// sound printable text (SignInLink::read), is refused with a debug line and a message.
    QCoro::Task<> handleIncomingUri(QUrl uri);

    /// The only scheme whose links may sign the user in.
    static constexpr const char *kScheme = SignInLink::kScheme;

    /// The service's registration page: base address + "/registration?action=quillmate".
    static QString registrationAddress(const Settings &settings);
    /// The OAuth state sent to GitHub, for the given seconds since the epoch.
    static QString stateText(qint64 seconds);
    /// Percent-encodes `text` as a URI component: letters, digits and - _ . ! ~ * ' ( ) stay,
    /// every other UTF-8 byte becomes %XX (upper-case hex).
    static QString encodeUriComponent(const QString &text);
    /// GitHub's authorisation page address with client_id, redirect_uri, state and scope.
    static QString authorizationUrl(const Settings &settings, qint64 seconds);

Q_SIGNALS:
    void isLaunchingChanged();
    void currentTabChanged();
    void errorMessageChanged();
    void keyringMissingChanged();
    void keepKeyForThisRunOnlyChanged();

private:
    /// What a refused sign-in link shows, whatever made it unusable.
    static QString notValidMessage();
    QCoro::Task<> launchPage(QString address, QString errorPrefix);
    void setLaunching(bool launching);
    void setErrorMessage(const QString &message);
    void setKeyringMissing(bool missing);
    /// Stores the key of a sound sign-in link and shows the chat screen.
    QCoro::Task<> signInWith(QString key);

    int m_token = 0;
    int m_currentTab = 0;
    bool m_isLaunching = false;
    QString m_errorMessage;
    bool m_keyringMissing = false;
    /// The key of a link that came while the keyring could not keep it, held in memory until the
    /// user keeps it for this run only or leaves the screen.
    QString m_unkeptKey;
    QPointer<DeepLinkSource> m_appLinks;
};
