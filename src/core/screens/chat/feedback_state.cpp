#include "feedback_state.h"

#include "auth/auth_service.h"
#include "base/async.h"
#include "engine/report_request.h"
#include "platform/url_launcher.h"
#include "screens/screen_token.h"
#include "settings/known_secrets.h"
#include "settings/settings.h"
#include "storage/preference_store.h"

#include <QPointer>

namespace {
constexpr qint64 kFirstPrompt = 2;
}

FeedbackState::FeedbackState(QObject *parent) : QObject(parent), m_screenToken(ScreenToken::current()) { }

void FeedbackState::notify(const QString &text)
{
    // Notices belong to the chat screen that sent the report; a closed screen shows none.
    if (ScreenToken::isCurrent(m_screenToken))
        Q_EMIT noticeRequested(text);
}

QCoro::Task<> FeedbackState::submitReport(QString content, QString reason)
{
    QPointer<FeedbackState> self(this);
    const std::optional<QString> apiKey = co_await AuthService::getApiKey();
    if (!self)
        co_return;
    // Only a missing key is refused: an empty stored key counts as present, as everywhere else.
    if (!apiKey) {
        notify(tr("User not authenticated. Please log in."));
        co_return;
    }
    const ReportRequest::Outcome outcome = co_await ReportRequest::submit(*apiKey, content, reason);
    if (!self)
        co_return;
    notify(outcome.notice);
    if (outcome.keyRefused && ScreenToken::isCurrent(m_screenToken))
        Q_EMIT keyRefused();
}

void FeedbackState::startSubmitReport(const QString &content, const QString &reason)
{
    Async::start(submitReport(content, reason), this, [this](const QString &failure) {
        notify(tr("Could not send the report: ") + KeyMask::maskKnown(failure));
    });
}

QCoro::Task<> FeedbackState::checkForReviewPrompt()
{
    PreferenceStore *prefs = PreferenceStore::instance();
    const bool hasReviewed = prefs->getBool(QLatin1String(kHasReviewed)).value_or(false);
    const qint64 launchCount = prefs->getInt(QLatin1String(kLaunchCount)).value_or(0);
    const qint64 nextPrompt = prefs->getInt(QLatin1String(kNextPrompt)).value_or(kFirstPrompt);
    if (hasReviewed)
        co_return;

    // Counting a start is no reason to rewrite the whole store (many megabytes of conversations):
    // the counters change in memory and reach the disk with the next write the user causes, or
    // with the flush at quit. A run that crashes before either loses this one count, and the
    // prompt then comes one start later; that is accepted.
    const qint64 count = launchCount + 1;
    PreferenceStore::Batch counters;
    counters.setInt(QLatin1String(kLaunchCount), count);
    const bool due = count >= nextPrompt;
    if (due)
        counters.setInt(QLatin1String(kNextPrompt), nextPrompt * 2);
    prefs->applyWithNextWrite(std::move(counters));
    if (!due)
        co_return;

    // "Rate Now" could open nothing: there is no store page to name.
    if (Settings::current().storeUrl.isEmpty())
        co_return;
    if (ScreenToken::isCurrent(m_screenToken))
        Q_EMIT reviewDialogRequested();
}

QString FeedbackState::reviewQuestion() const
{
    const QUrl store = Settings::current().storeUrl;
    return tr("Would you like to rate Quillmate on %1? Your feedback helps us improve!")
        .arg(store.host().isEmpty() ? store.toDisplayString() : store.host());
}

QCoro::Task<> FeedbackState::rateNow()
{
    QPointer<FeedbackState> self(this);
    try {
        UrlLauncher *launcher = UrlLauncher::instance();
        const QUrl storeUrl = Settings::current().storeUrl;
        if (launcher && co_await launcher->canLaunch(storeUrl)) {
            co_await launcher->launch(storeUrl);
            PreferenceStore::instance()->setBool(QLatin1String(kHasReviewed), true);
        }
    } catch (const std::exception &) {
        // The dialog closes all the same; the prompt comes back at the next power of two.
    }
    if (self)
        Q_EMIT self->reviewDialogCloseRequested();
}

void FeedbackState::startRateNow()
{
    Async::start(rateNow(), this, [this](const QString &) { Q_EMIT reviewDialogCloseRequested(); });
}
