#pragma once

// Sends a window's tool tip away with a click, a turn of the wheel or a key,
// and keeps it away until the pointer moves: a tip shown for a control just
// clicked, or for the control that came under a still pointer when a list
// closed, covered the next control the user reached for. A tip is for a
// pointer that rests after moving, as desktops show them.
//
//     ToolTipGuard { window: window; toolTip: someItem.ToolTip.toolTip }

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class ToolTipGuard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The window whose input is watched.
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged FINAL)
    // The tool tip sent away: the shared one of the attached ToolTip.
    Q_PROPERTY(QObject* toolTip READ toolTip WRITE setToolTip NOTIFY toolTipChanged FINAL)
    // True from a click until the pointer has moved on.
    Q_PROPERTY(bool quiet READ quiet NOTIFY quietChanged FINAL)

public:
    explicit ToolTipGuard(QObject* parent = nullptr);

    QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);
    QObject* toolTip() const { return m_toolTip; }
    void setToolTip(QObject* toolTip);
    bool quiet() const { return m_quiet; }

signals:
    void windowChanged();
    void toolTipChanged();
    void quietChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void toolTipAboutToShow();

private:
    void setQuiet(bool quiet);
    void closeToolTip();

    QPointer<QQuickWindow> m_window;
    QPointer<QObject> m_toolTip;
    bool m_quiet = false;
    QPointF m_pointer; // where the pointer was last seen
    QPointF m_quietAt; // where it was when the tip was sent away
};
