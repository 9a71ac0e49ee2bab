#pragma once

// Text cursors stop blinking, and stay shown, once nobody has typed or
// clicked for a while, as desktops do: each blink draws a frame of the
// window, so a cursor left blinking keeps an idle program drawing. The next
// key, click, wheel turn or focus change makes them blink again.

#include <QObject>
#include <QTimer>

class CursorBlinkRest : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRestAfterMs = 10000;

    // Watches the application's input from now on.
    explicit CursorBlinkRest(int restAfterMs = kRestAfterMs, QObject* parent = nullptr);
    ~CursorBlinkRest() override;

    // Whether the cursors are resting (not blinking) now.
    bool resting() const { return m_flashTime > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rest();
    void wake();

    QTimer m_timer;
    // The blink period put aside while resting; 0 while blinking.
    int m_flashTime = 0;
};
