#include "sign_in_screen_state.h"

#include <QPointer>

#include "auth/auth_events.h"
#include "auth/auth_service.h"
#include "auth/sign_in_link.h"
#include "base/async.h"
#include "base/logging.h"
#include "net/http.h"
#include "platform/credential_store.h"
#include "platform/deep_link_source.h"
#include "platform/url_launcher.h"
#include "screens/screen_token.h"
#include "settings/settings.h"

#include <QDateTime>

#include <stdexcept>
#include <utility>

namespace {
const QString kCouldNotLaunch = QStringLiteral("Could not launch ");
const QString kLoginPageError = QStringLiteral("Login Page Error: ");
const QString kGitHubError = QStringLiteral("GitHub Sign-In Error: ");
const QString kStreamError = QStringLiteral("Deep link stream error: ");

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Opens `address` through the platform's launcher; throws when it does not open.
QCoro::Task<> openInBrowser(QString address)
{
    UrlLauncher *launcher = UrlLauncher::instance();
    if (!launcher)
        throw std::runtime_error("No URL launcher is available");
    const bool opened = co_await launcher->launch(Http::exactUrl(address));
    if (!opened)
        throw std::runtime_error((kCouldNotLaunch + address).toStdString());
}

QString baseWithoutSlash(const QUrl &url)
{
    QString text = url.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}
} // namespace

namespace {
// The latest sign-in screen made; shown() checks that its screen is still the current one.
QPointer<SignInScreenState> &latestSignInScreen()
{
    static QPointer<SignInScreenState> latest;
    return latest;
}
} // namespace

SignInScreenState::SignInScreenState(QObject *parent)
    : QObject(parent), m_token(ScreenToken::current())
{
    latestSignInScreen() = this;
    initAppLinks();
    // Start-up could not read the key (no keyring), or the user already keeps it for this run
    // only. A keyring that reads but refuses to write shows itself when a key arrives.
    m_keyringMissing = CredentialStore::lastUseFailed() || CredentialStore::keepsForThisRunOnly();
}

SignInScreenState::~SignInScreenState() = default;

SignInScreenState *SignInScreenState::shown()
{
    SignInScreenState *screen = latestSignInScreen();
    return screen && ScreenToken::isCurrent(screen->m_token) ? screen : nullptr;
}

void SignInScreenState::setKeyringMissing(bool missing)
{
    if (m_keyringMissing == missing)
        return;
    m_keyringMissing = missing;
    Q_EMIT keyringMissingChanged();
}

bool SignInScreenState::keepKeyForThisRunOnly() const
{
    return CredentialStore::keepsForThisRunOnly();
}

void SignInScreenState::setKeepKeyForThisRunOnly(bool on)
{
    if (on == CredentialStore::keepsForThisRunOnly())
        return;
    CredentialStore::setKeepForThisRunOnly(on);
    qCDebug(lcAuth).noquote() << (on ? QStringLiteral("The API key is kept for this run only")
                                     : QStringLiteral("The API key goes to the keyring again"));
    Q_EMIT keepKeyForThisRunOnlyChanged();
    if (on && !m_unkeptKey.isEmpty())
        Async::start(signInWith(std::exchange(m_unkeptKey, QString())));
}

void SignInScreenState::setCurrentTab(int tab)
{
    if (tab == m_currentTab || tab < 0 || tab > 1)
        return;
    m_currentTab = tab;
    Q_EMIT currentTabChanged();
}

QString SignInScreenState::siteName() const
{
    return Settings::current().siteName;
}

void SignInScreenState::setLaunching(bool launching)
{
    if (m_isLaunching == launching)
        return;
    m_isLaunching = launching;
    Q_EMIT isLaunchingChanged();
}

void SignInScreenState::setErrorMessage(const QString &message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void SignInScreenState::startLaunchLoginPage()
{
    if (!m_isLaunching)
        Async::start(launchLoginPage());
}

void SignInScreenState::startSignInWithGitHub()
{
    if (!m_isLaunching)
        Async::start(signInWithGitHub());
}

QString SignInScreenState::registrationAddress(const Settings &settings)
{
    return settings.serviceAddress(QStringLiteral("/registration?action=quillmate"));
}

QString SignInScreenState::stateText(qint64 seconds)
{
    // Built by concatenation: the service reads exactly this text.
    return QStringLiteral("{\"source\":\"registration\",\"provider\":\"github\",\"timestamp\":\"")
        + QString::number(seconds) + QStringLiteral("\",\"action\":\"quillmate\"}");
}

QString SignInScreenState::encodeUriComponent(const QString &text)
{
    // QUrl::toPercentEncoding keeps a different set (it encodes ! * ' ( ) and keeps nothing else
    // extra), so the component rule is spelled out here.
    static const QByteArray kUnreserved = "-_.!~*'()";
    static const char kHex[] = "0123456789ABCDEF";
    QString out;
    const QByteArray bytes = text.toUtf8();
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        const bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')
            || kUnreserved.contains(c);
        if (keep) {
            out.append(QLatin1Char(c));
        } else {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(kHex[b >> 4]));
            out.append(QLatin1Char(kHex[b & 0x0F]));
        }
    }
    return out;
}

QString SignInScreenState::authorizationUrl(const Settings &settings, qint64 seconds)
{
    return baseWithoutSlash(settings.githubUrl) + QStringLiteral("/login/oauth/authorize?client_id=")
        + settings.githubClientId + QStringLiteral("&redirect_uri=")
        + encodeUriComponent(settings.serviceAddress(QStringLiteral("/log-in")))
        + QStringLiteral("&state=") + encodeUriComponent(stateText(seconds))
        + QStringLiteral("&scope=user:email");
}

QCoro::Task<> SignInScreenState::launchLoginPage()
{
    co_await launchPage(registrationAddress(Settings::current()), kLoginPageError);
}

QCoro::Task<> SignInScreenState::signInWithGitHub()
{
    const qint64 seconds = QDateTime::currentMSecsSinceEpoch() / 1000;
    co_await launchPage(authorizationUrl(Settings::current(), seconds), kGitHubError);
}

// Both buttons: spinner on, open the page, a failure only in the debug log, spinner off.
QCoro::Task<> SignInScreenState::launchPage(QString address, QString errorPrefix)
{
    QPointer<SignInScreenState> self(this);
    setLaunching(true);
    std::exception_ptr error;
    try {
        co_await openInBrowser(address);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        qCDebug(lcAuth).noquote() << errorPrefix + errorText(error);
    if (self)
        self->setLaunching(false);
}

void SignInScreenState::initAppLinks()
{
    m_appLinks = DeepLinkSource::instance();
    if (!m_appLinks)
        return;
    if (const std::optional<QUrl> initial = m_appLinks->takeInitialLink())
        Async::start(handleIncomingUri(*initial));
    if (m_appLinks->takeStartLinkRefused() && ScreenToken::isCurrent(m_token))
        setErrorMessage(notValidMessage());
    // The connections end with this object: that is the listener's cancellation.
    connect(m_appLinks, &DeepLinkSource::linkReceived, this,
            [this](const QUrl &link) { Async::start(handleIncomingUri(link)); });
    connect(m_appLinks, &DeepLinkSource::streamError, this,
            [](const QString &error) { qCDebug(lcAuth).noquote() << kStreamError + error; });
    // A link that came but could not even be read (too long, not a link, not UTF-8 text) is a
    // sign-in that failed as surely as one with a bad key: the user is told the same way.
    connect(m_appLinks, &DeepLinkSource::linkRefused, this, [this] {
        if (ScreenToken::isCurrent(m_token))
            setErrorMessage(notValidMessage());
    });
}

QString SignInScreenState::notValidMessage()
{
    return tr("The sign-in link was not valid. Please sign in again.");
}

QCoro::Task<> SignInScreenState::handleIncomingUri(QUrl uri)
{
    if (uri.isEmpty())
        co_return;
    // Another program can open any link with us: only quillmate://auth with a sound key may sign
    // the user in. The link itself is not logged: it may carry a key.
    const SignInLink::Reading reading = SignInLink::read(uri);
    if (reading.verdict != SignInLink::Verdict::SignIn) {
        switch (reading.verdict) {
        case SignInLink::Verdict::OtherScheme:
            qCDebug(lcAuth).noquote() << QStringLiteral("Ignored a link of another scheme: ") + uri.scheme();
            break;
        case SignInLink::Verdict::OtherTarget:
            qCDebug(lcAuth).noquote() << QStringLiteral("Ignored a link not meant for sign-in: ") + SignInLink::describe(uri);
            break;
        default:
            qCDebug(lcAuth).noquote() << QStringLiteral("Refused a sign-in link: ") + reading.why;
            break;
        }
        if (ScreenToken::isCurrent(m_token))
            setErrorMessage(notValidMessage());
        co_return;
    }
    co_await signInWith(reading.key);
}

QCoro::Task<> SignInScreenState::signInWith(QString key)
{
    QPointer<SignInScreenState> self(this);
    const int token = m_token;
    try {
        co_await AuthService::storeApiKey(key);
    } catch (const std::exception &e) {
        // Signing in without a place to keep the key would last only until the next start,
        // unless the user chooses just that: the key waits in memory for the choice.
        const QString why = QString::fromStdString(e.what());
        qCDebug(lcAuth).noquote() << QStringLiteral("Could not store the API key: ") + why;
        if (self) {
            if (dynamic_cast<const CredentialStoreError *>(&e)) {
                self->m_unkeptKey = key;
                self->setKeyringMissing(true);
            }
            self->setErrorMessage(tr("Signing in failed: the API key could not be stored. ") + why);
        }
        co_return;
    }
    if (self)
        self->setErrorMessage(QString());
    if (!ScreenToken::isCurrent(token))
        co_return;
    Q_EMIT AuthEvents::instance()->signedIn();
    qCDebug(lcAuth).noquote() << QStringLiteral("Signed in by deep link: chat screen shown");
}
