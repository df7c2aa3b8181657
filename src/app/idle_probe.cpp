/*
 * Measures what the process does while idle and prints one line before quitting. Frames are
 * counted from the start, but the figures cover only the span between two timers: the first takes
 * the baselines and installs the event filter, the second takes the differences.
 */
#include "idle_probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMap>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>

#include <sys/resource.h>

namespace {
// Longer than the caret's blinking (CaretBlinkPause): what is left is what runs for ever.
constexpr int kSettleMs = 15000;

// User plus system time of the whole process, all threads together, so a share worked out from it
// can exceed 100 percent.
double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class TimerCounter : public QObject
{
public:
    QMap<QByteArray, int> byClass;
    int total = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Timer) {
            ++total;
            ++byClass[watched->metaObject()->className()];
        }
        // False lets the event go on to its receiver; true would swallow the timers being
        // measured.
        return false;
    }
};
} // namespace

namespace IdleProbe {
void startIfRequested(QQuickWindow *window)
{
    const int seconds = qEnvironmentVariableIntValue("QUILLMATE_IDLE_PROBE_SECONDS");
    if (seconds <= 0)
        return;
    // Atomic because the direct connection runs the counter on the thread that emits frameSwapped,
    // which may be the render thread; shared so that both lambdas keep it alive.
    auto frames = std::make_shared<std::atomic<int>>(0);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [frames] { ++*frames; },
                     Qt::DirectConnection);
    QTimer::singleShot(kSettleMs, window, [window, seconds, frames] {
        auto *counter = new TimerCounter;
        qApp->installEventFilter(counter);
        const int framesBefore = *frames;
        const double cpuBefore = cpuSeconds();
        auto *clock = new QElapsedTimer;
        clock->start();
        // The probe's own single shot is the one timer event it adds.
        QTimer::singleShot(seconds * 1000, window, [=] {
            const double cpu = cpuSeconds() - cpuBefore;
            // The measured time is used, not the requested one, since the timer may fire late: 0.3
            // s of CPU over 30 s prints as 1.000.
            const double wall = double(clock->elapsed()) / 1000.0;
            qApp->removeEventFilter(counter);
            QByteArray classes;
            for (auto it = counter->byClass.cbegin(); it != counter->byClass.cend(); ++it)
                classes += ' ' + it.key() + '=' + QByteArray::number(it.value());
            std::printf("IDLE seconds=%.1f cpu_percent=%.3f timer_events=%d frames=%d%s\n", wall,
                        100.0 * cpu / wall, counter->total, *frames - framesBefore, classes.constData());
            std::fflush(stdout);
            delete counter;
            delete clock;
            QCoreApplication::quit();
        });
    });
}
} // namespace IdleProbe
