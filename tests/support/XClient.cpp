#include "XClient.h"

#include <QElapsedTimer>
#include <QSet>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <algorithm>

namespace {

// X errors (a window that vanished between two requests) are answers here,
// not reasons to end the test process.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

} // namespace

XClient::XClient(const QByteArray& display)
{
    XSetErrorHandler(ignoreErrors);
    m_display = XOpenDisplay(display.constData());
}

XClient::~XClient()
{
    if (m_display)
        XCloseDisplay(m_display);
}

unsigned long XClient::atom(const char* name) { return XInternAtom(m_display, name, False); }

void XClient::waitForEvents(int timeoutMs)
{
    XFlush(m_display);
    if (XPending(m_display) == 0) {
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        poll(&fd, 1, std::max(timeoutMs, 0));
    }
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
    }
}

unsigned long XClient::findWindow(qint64 pid)
{
    const Window root = DefaultRootWindow(m_display);
    const Atom pidAtom = atom("_NET_WM_PID");
    // A window manager lists the windows it manages (inside its frames);
    // without one they are the root window's children.
    Window* windows = nullptr;
    unsigned int count = 0;
    bool fromManager = false;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* list = nullptr;
    if (XGetWindowProperty(m_display, root, atom("_NET_CLIENT_LIST"), 0, 4096, False, XA_WINDOW, &type, &format, &items,
                           &after, &list) == Success &&
        list) {
        if (format == 32 && items > 0) {
            windows = reinterpret_cast<Window*>(list);
            count = unsigned(items);
            fromManager = true;
        } else {
            XFree(list);
        }
    }
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    if (!fromManager) {
        if (!XQueryTree(m_display, root, &rootReturn, &parentReturn, &children, &count))
            return 0;
        windows = children;
    }
    unsigned long found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, windows[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, windows[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data) {
            if (format == 32 && items == 1 && qint64(*reinterpret_cast<unsigned long*>(data)) == pid)
                found = windows[i];
            XFree(data);
        }
    }
    if (windows)
        XFree(windows);
    return found;
}

unsigned long XClient::windowProperty(unsigned long window, const char* name)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(m_display, window, atom(name), 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                           &data) == Success &&
        data) {
        if (format == 32 && items == 1)
            value = *reinterpret_cast<unsigned long*>(data);
        XFree(data);
    }
    return value;
}

bool XClient::waitForWindowManager(int timeoutMs)
{
    if (!m_display)
        return false;
    const Window root = DefaultRootWindow(m_display);
    XSelectInput(m_display, root, PropertyChangeMask);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The check window names itself: the manager that set it is alive.
        const unsigned long check = windowProperty(root, "_NET_SUPPORTING_WM_CHECK");
        if (check != 0 && windowProperty(check, "_NET_SUPPORTING_WM_CHECK") == check)
            return true;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return false;
        waitForEvents(int(std::min<qint64>(left, 100)));
    }
}

unsigned long XClient::waitForWindow(qint64 pid, int timeoutMs)
{
    if (!m_display)
        return 0;
    // Hear of every window mapped on the screen from now on, then look at
    // what is there already: a window mapped in between is not missed.
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (const unsigned long window = findWindow(pid))
            return window;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return 0;
        // The property may be set after the map: look again at least every 100 ms.
        waitForEvents(int(std::min<qint64>(left, 100)));
    }
}

bool XClient::waitForDrawing(unsigned long window, int minColours, int timeoutMs, int pollMs,
                             const std::function<void()>& beforeEachLook)
{
    if (!m_display)
        return false;
    XSelectInput(m_display, window, ExposureMask | StructureNotifyMask);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes))
            return false;
        if (beforeEachLook)
            beforeEachLook();
        if (XImage* image = XGetImage(m_display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                      AllPlanes, ZPixmap)) {
            QSet<unsigned long> colours;
            for (int y = 0; y < image->height && colours.size() < minColours; y += 2)
                for (int x = 0; x < image->width && colours.size() < minColours; x += 2)
                    colours.insert(XGetPixel(image, x, y));
            XDestroyImage(image);
            if (colours.size() >= minColours)
                return true;
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return false;
        // A GL swap raises no event for other clients: look again soon.
        waitForEvents(int(std::min<qint64>(left, pollMs)));
    }
}

QImage XClient::grab(unsigned long window, const QRect& part)
{
    if (!m_display || part.isEmpty())
        return {};
    XImage* image = XGetImage(m_display, window, part.x(), part.y(), unsigned(part.width()), unsigned(part.height()),
                              AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage grabbed(image->width, image->height, QImage::Format_RGB32);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            grabbed.setPixel(x, y, QRgb(XGetPixel(image, x, y) & 0xffffff));
    XDestroyImage(image);
    return grabbed;
}

QRect XClient::geometry(unsigned long window)
{
    XWindowAttributes attributes;
    if (!m_display || !XGetWindowAttributes(m_display, window, &attributes))
        return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

QString XClient::title(unsigned long window)
{
    if (!m_display)
        return {};
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    QString text;
    if (XGetWindowProperty(m_display, window, atom("_NET_WM_NAME"), 0, 1024, False, atom("UTF8_STRING"), &type, &format,
                           &items, &after, &data) == Success &&
        data) {
        text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(items));
        XFree(data);
    }
    if (text.isEmpty()) {
        char* name = nullptr;
        if (XFetchName(m_display, window, &name) && name) {
            text = QString::fromLocal8Bit(name);
            XFree(name);
        }
    }
    return text;
}

bool XClient::hasIcon(unsigned long window)
{
    if (!m_display)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    // The property is a sequence of width, height and width * height pixels.
    if (XGetWindowProperty(m_display, window, atom("_NET_WM_ICON"), 0, 2, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data) {
        const unsigned long* words = reinterpret_cast<const unsigned long*>(data);
        found = format == 32 && items == 2 && words[0] > 0 && words[1] > 0 && after > 0;
        XFree(data);
    }
    return found;
}

bool XClient::exists(unsigned long window)
{
    XWindowAttributes attributes;
    return m_display && XGetWindowAttributes(m_display, window, &attributes) != 0;
}

bool XClient::sendDeleteWindow(unsigned long window)
{
    if (!m_display)
        return false;
    const Atom protocols = atom("WM_PROTOCOLS");
    const Atom deleteWindow = atom("WM_DELETE_WINDOW");
    Atom* list = nullptr;
    int count = 0;
    bool takesPart = false;
    if (XGetWMProtocols(m_display, window, &list, &count)) {
        takesPart = std::find(list, list + count, deleteWindow) != list + count;
        XFree(list);
    }
    if (!takesPart)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(m_display, window, False, NoEventMask, &event) != 0;
    XFlush(m_display);
    return sent;
}
