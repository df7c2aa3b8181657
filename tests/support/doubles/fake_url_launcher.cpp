/*
 * Records a launch and announces it before any wait, so a test can act on launchStarted() while
 * the answer is still held back.
 */
#include "fake_url_launcher.h"

#include <QCoroSignal>

#include <stdexcept>

QCoro::Task<bool> FakeUrlLauncher::launch(QUrl url)
{
    launched.append(url);
    Q_EMIT launchStarted();
    if (hold) {
        ++m_pending;
        co_await qCoro(this, &FakeUrlLauncher::released);
        --m_pending;
    }
    // Read after the wait, so a test may still change answer while a launch is held.
    switch (answer) {
    case Answer::Opened:
        co_return true;
    case Answer::NotOpened:
        co_return false;
    case Answer::Fails:
        break;
    }
    throw std::runtime_error(failText.toStdString());
}

QCoro::Task<bool> FakeUrlLauncher::canLaunch(QUrl url)
{
    co_return url.isValid() && answer != Answer::NotOpened;
}
