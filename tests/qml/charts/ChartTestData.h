#pragma once

// What the chart view tests make and do beside their scenes: series of
// chosen points (no telemetry behind them), wheel events with pixel deltas,
// which Qt Quick Test cannot send, a clock for the animations that moves
// only when told, and the folder their pictures go to. Every series made
// here belongs to the singleton until clear(). GUI thread only.

#include "session/TelemetrySeries.h"

#include <QAnimationDriver>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <memory>

class QQuickItem;

// Animations advance only by step(): a fade is read at exact times. Qt
// counts a driver's time from each start.
class ManualAnimationClock : public QAnimationDriver
{
public:
    qint64 elapsed() const override { return m_time; }
    void step(qint64 ms)
    {
        m_time += ms;
        advance();
    }

protected:
    void start() override
    {
        m_time = 0;
        QAnimationDriver::start();
    }

private:
    qint64 m_time = 0;
};

class ChartTestData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString artifactsFolder READ artifactsFolder CONSTANT)

public:
    explicit ChartTestData(QObject* parent = nullptr);
    ~ChartTestData() override;

    // Where a test keeps its pictures: the build tree's tests/artifacts,
    // made on first read.
    QString artifactsFolder() const;

    // A series of the points, each a Qt.point or an [x, y] pair, in
    // increasing x; its start date is 1970-01-01 00:00 UTC plus startMs.
    Q_INVOKABLE TelemetrySeries* series(const QVariantList& points, double startMs = 0.0);
    // count points from x = x0 in steps of dx, y = y0 + k * dy.
    Q_INVOKABLE TelemetrySeries* ramp(int count, double x0, double dx, double y0, double dy);
    // NaN gives an invalid date.
    Q_INVOKABLE void setStartDate(TelemetrySeries* series, double ms);
    Q_INVOKABLE void setDisplayFormat(TelemetrySeries* series, const QString& format);
    // Deletes every series made here and gives the animations their own
    // clock back; plots that showed a series drop it.
    Q_INVOKABLE void clear();

    // From now on the animations of this thread move only by
    // stepAnimations(ms), until clear(). Animations start and stop through
    // queued calls: each step runs them first and after, so that a fade
    // begun after the last one ended counts from 0.
    Q_INVOKABLE void holdAnimations();
    Q_INVOKABLE void stepAnimations(int ms);

    // Sends one mouse event ("press", "move" or "release") to the window
    // of item at (x, y) of item, fractions kept: Qt Quick Test rounds its
    // positions to whole pixels. buttons are those held after the event.
    Q_INVOKABLE void mouse(QQuickItem* item, const QString& type, double x, double y, int button, int buttons);
    // Sends one wheel event to the window of item at (x, y) of item, as a
    // trackpad (pixelDelta) or a wheel (angleDelta) makes it; whether an
    // item accepted it.
    Q_INVOKABLE bool wheel(QQuickItem* item, double x, double y, const QPoint& pixelDelta, const QPoint& angleDelta);

private:
    QList<QPointer<TelemetrySeries>> m_series;
    std::unique_ptr<ManualAnimationClock> m_clock;
};
