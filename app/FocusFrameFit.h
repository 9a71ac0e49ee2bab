#pragma once

// The style's window draws a frame around the control that has the
// keyboard focus: a painted item made a child of that control and given its
// size, shown only where the control draws its focus so, but sized, and
// its picture allocated and filled, even while it is hidden. Around a text
// area as tall as its text (a pasted megabyte of short paragraphs stands
// half a million pixels high) that picture takes gigabytes, filled again
// for a minute and more while the text is laid out. This keeps the frame at
// no size while it is hidden, and at its control's size while it shows.
//
//     FocusFrameFit { window: window }

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class FocusFrameFit : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The window whose focus frame is kept.
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged FINAL)

public:
    // The class of the frame the Universal style's window makes.
    static constexpr const char* kFrameClass = "QQuickUniversalFocusRectangle";

    explicit FocusFrameFit(QObject* parent = nullptr);

    QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);

signals:
    void windowChanged();

private slots:
    // The frame is made with the window, after this guard may have been
    // given it: looked for again until found.
    void findFrame();
    void followControl();
    void fit();

private:
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_frame;
    QPointer<QQuickItem> m_control; // the frame's parent whose size it takes
};
