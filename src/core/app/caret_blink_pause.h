#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

// The text caret stops blinking after a while without input, as desktop environments do: a
// blinking caret in a window left open redraws twice a second for ever. It stays shown, and
// blinks again at the next key press or mouse action.
class CaretBlinkPause : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultPause { 10000 };

    /// Watches the application's input from now on; blinking pauses `pause` after the last input.
    explicit CaretBlinkPause(std::chrono::milliseconds pause = kDefaultPause, QObject *parent = nullptr);
    ~CaretBlinkPause() override;

    bool isPaused() const { return m_paused; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pauseBlinking();
    void resumeBlinking();

    QTimer m_idle;
    int m_flashTime = 0; // the blink period the desktop asked for
    bool m_paused = false;
};
