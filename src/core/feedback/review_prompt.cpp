/*
 * Decides when to ask for a review and opens the store page if the user agrees. Preferences hold
 * the launch count, the next count to ask at and whether the store was opened, so the schedule
 * survives restarts. Starting from nothing, the dialog is requested at counts 2, 4, 8 and so on
 * until rateNow sets the reviewed flag.
 */
#include "app/navigator.h"
#include "chat/chat_screen_state.h"
#include "platform/url_launcher.h"
#include "settings/settings.h"
#include "storage/preference_store.h"

#include <QPointer>

namespace {
const QString kHasReviewed = QStringLiteral("has_reviewed");
const QString kLaunchCount = QStringLiteral("launch_count");
const QString kNextPrompt = QStringLiteral("next_prompt");
constexpr qint64 kFirstPrompt = 2;
} // namespace

QCoro::Task<> ChatScreenState::checkForReviewPrompt()
{
    PreferenceStore *prefs = PreferenceStore::instance();
    const bool hasReviewed = prefs->getBool(kHasReviewed).value_or(false);
    const qint64 launchCount = prefs->getInt(kLaunchCount).value_or(0);
    const qint64 nextPrompt = prefs->getInt(kNextPrompt).value_or(kFirstPrompt);
    if (hasReviewed)
        co_return;

    const qint64 count = launchCount + 1;
    prefs->setInt(kLaunchCount, count);
    if (count < nextPrompt)
        co_return;

    // Doubled before the screen is checked, so a turn that falls while the chat is not shown is
    // used up: missed at 2, the next is at 4.
    prefs->setInt(kNextPrompt, nextPrompt * 2);
    if (Navigator::instance()->isShown(m_screenToken))
        Q_EMIT reviewDialogRequested();
}

QCoro::Task<> ChatScreenState::rateNow()
{
    QPointer<ChatScreenState> self(this);
    try {
        UrlLauncher *launcher = UrlLauncher::instance();
        const QUrl storeUrl = Settings::current().storeUrl;
        if (launcher && co_await launcher->canLaunch(storeUrl)) {
            co_await launcher->launch(storeUrl);
            // Reached only when launch did not throw, so a failed attempt leaves the prompts
            // running.
            PreferenceStore::instance()->setBool(kHasReviewed, true);
        }
    } catch (const std::exception &) {
        // The dialog closes all the same; the prompt comes back at the next power of two.
    }
    if (self)
        Q_EMIT self->reviewDialogCloseRequested();
}

void ChatScreenState::startRateNow()
{
    rateNow();
}
