/*
 * Logs each call, then lets the shared failure check throw, and only then changes state; a failed
 * call shows in calls but leaves the other fields as they were. speak() sets speaking, and stop()
 * or finishSpeaking() clears it and emits finished().
 */
#include "fake_text_to_speech.h"

#include <QMetaObject>

#include <stdexcept>

namespace {
void failIfAsked(const QString &failWith)
{
    if (!failWith.isEmpty())
        throw std::runtime_error(failWith.toStdString());
}
} // namespace

QCoro::Task<> FakeTextToSpeech::setLanguage(QString l)
{
    calls.append(QStringLiteral("setLanguage:") + l);
    failIfAsked(failWith);
    language = l;
    co_return;
}

QCoro::Task<> FakeTextToSpeech::setPitch(double p)
{
    calls.append(QStringLiteral("setPitch:") + QString::number(p));
    failIfAsked(failWith);
    pitch = p;
    co_return;
}

QCoro::Task<> FakeTextToSpeech::setSpeechRate(double r)
{
    calls.append(QStringLiteral("setSpeechRate:") + QString::number(r));
    failIfAsked(failWith);
    rate = r;
    co_return;
}

QCoro::Task<> FakeTextToSpeech::speak(QString text)
{
    calls.append(QStringLiteral("speak:") + text);
    failIfAsked(failWith);
    spoken.append(text);
    speaking = true;
    if (autoFinish)
        QMetaObject::invokeMethod(this, &FakeTextToSpeech::finishSpeaking, Qt::QueuedConnection);
    co_return;
}

QCoro::Task<> FakeTextToSpeech::stop()
{
    calls.append(QStringLiteral("stop"));
    failIfAsked(failWith);
    // Stopping while idle is logged but emits nothing.
    if (speaking) {
        speaking = false;
        Q_EMIT finished();
    }
    co_return;
}

QCoro::Task<> FakeTextToSpeech::pause()
{
    calls.append(QStringLiteral("pause"));
    failIfAsked(failWith);
    co_return;
}

void FakeTextToSpeech::finishSpeaking()
{
    // The call queued by speak() may arrive after stop() has already emitted finished(); this
    // check keeps the signal from coming twice.
    if (!speaking)
        return;
    speaking = false;
    Q_EMIT finished();
}
