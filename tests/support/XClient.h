#pragma once

// A small X11 client for the tests that drive the program: it finds the
// program's window on the test's own X server (framed by a window manager
// or not), waits until the window has been drawn, reads what the window
// manager would read, and closes the window the way a window manager's
// close button does (a WM_DELETE_WINDOW client message).

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <functional>

struct _XDisplay;

class XClient
{
public:
    // display: the X display name (":1"). isOpen() tells whether it connected.
    explicit XClient(const QByteArray& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool isOpen() const { return m_display != nullptr; }

    // The mapped top-level window of the process pid (by its _NET_WM_PID),
    // waiting for it to appear for at most timeoutMs; 0 when none appeared.
    unsigned long waitForWindow(qint64 pid, int timeoutMs);

    // Waits at most timeoutMs until a window manager manages the screen
    // (_NET_SUPPORTING_WM_CHECK on the root window names a live window).
    bool waitForWindowManager(int timeoutMs);

    // Waits at most timeoutMs until the window shows at least minColours
    // distinct colours, that is until something more than a cleared
    // background has been drawn into it. The window is looked at every
    // pollMs; beforeEachLook runs just before each look, so that what it
    // notes last stands for the moment of the look that saw the drawing.
    bool waitForDrawing(unsigned long window, int minColours, int timeoutMs, int pollMs = 50,
                        const std::function<void()>& beforeEachLook = nullptr);

    // A part of the window as it shows now (window coordinates), for
    // watching a change without the cost of a screenshot; null when it
    // cannot be read.
    QImage grab(unsigned long window, const QRect& part);
    // The window's place on the screen (root coordinates).
    QRect geometry(unsigned long window);
    // The window title (_NET_WM_NAME, UTF-8; else WM_NAME).
    QString title(unsigned long window);
    // Whether the window carries an icon for the window manager
    // (_NET_WM_ICON with at least one image of non-zero size).
    bool hasIcon(unsigned long window);
    // Whether the window still exists on the server.
    bool exists(unsigned long window);

    // Sends WM_PROTOCOLS/WM_DELETE_WINDOW to the window; false when the
    // window does not take part in that protocol.
    bool sendDeleteWindow(unsigned long window);

private:
    unsigned long atom(const char* name);
    // Waits for any event of the display for at most timeoutMs, draining
    // what arrived; the callers re-examine the server afterwards.
    void waitForEvents(int timeoutMs);
    unsigned long findWindow(qint64 pid);
    // The value of a window property holding one window id; 0 when none.
    unsigned long windowProperty(unsigned long window, const char* name);

    _XDisplay* m_display = nullptr;
};
