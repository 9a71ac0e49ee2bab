#include "tests/qml/charts/ChartTestData.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QMouseEvent>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include <cmath>

namespace {

// The queued calls that start and stop animations; objects waiting for
// deletion stay: a test's script may still hold them.
void runQueuedCalls()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
}

} // namespace

ChartTestData::ChartTestData(QObject* parent) : QObject(parent) {}

ChartTestData::~ChartTestData() { clear(); }

QString ChartTestData::artifactsFolder() const
{
    const QString folder = QString::fromLocal8Bit(qgetenv("OSC_TEST_ARTIFACTS"));
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

TelemetrySeries* ChartTestData::series(const QVariantList& points, double startMs)
{
    QList<QPointF> list;
    list.reserve(points.size());
    for (const QVariant& p : points) {
        if (p.canConvert<QPointF>() && p.metaType().id() != QMetaType::QVariantList) {
            list.append(p.toPointF());
        } else {
            const QVariantList pair = p.toList();
            list.append(QPointF(pair.value(0).toDouble(), pair.value(1).toDouble()));
        }
    }
    auto* made = new TelemetrySeries(this, int(m_series.size()) + 1, QStringLiteral("s"), kest::Unit(), list);
    made->setStartDate(QDateTime::fromMSecsSinceEpoch(qint64(startMs), Qt::UTC));
    m_series.append(made);
    return made;
}

TelemetrySeries* ChartTestData::ramp(int count, double x0, double dx, double y0, double dy)
{
    QList<QPointF> list;
    list.reserve(count);
    for (int k = 0; k < count; ++k)
        list.append(QPointF(x0 + k * dx, y0 + k * dy));
    auto* made = new TelemetrySeries(this, int(m_series.size()) + 1, QStringLiteral("s"), kest::Unit(), list);
    made->setStartDate(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    m_series.append(made);
    return made;
}

void ChartTestData::setStartDate(TelemetrySeries* series, double ms)
{
    if (series != nullptr)
        series->setStartDate(std::isnan(ms) ? QDateTime() : QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC));
}

void ChartTestData::setDisplayFormat(TelemetrySeries* series, const QString& format)
{
    if (series != nullptr)
        series->setDisplayFormat(format);
}

void ChartTestData::clear()
{
    for (const QPointer<TelemetrySeries>& s : std::as_const(m_series))
        delete s.data();
    m_series.clear();
    if (m_clock) {
        m_clock->uninstall();
        m_clock.reset();
    }
}

void ChartTestData::holdAnimations()
{
    if (m_clock)
        return;
    runQueuedCalls();
    m_clock = std::make_unique<ManualAnimationClock>();
    m_clock->install();
}

void ChartTestData::stepAnimations(int ms)
{
    if (!m_clock)
        return;
    runQueuedCalls();
    m_clock->step(ms);
    runQueuedCalls();
}

void ChartTestData::mouse(QQuickItem* item, const QString& type, double x, double y, int button, int buttons)
{
    if (item == nullptr || item->window() == nullptr)
        return;
    const QEvent::Type kind = type == QLatin1String("press")     ? QEvent::MouseButtonPress
                              : type == QLatin1String("release") ? QEvent::MouseButtonRelease
                                                                 : QEvent::MouseMove;
    const QPointF local(x, y);
    QMouseEvent event(kind, item->mapToScene(local), item->mapToScene(local), item->mapToGlobal(local),
                      Qt::MouseButton(button), Qt::MouseButtons(buttons), Qt::NoModifier);
    QCoreApplication::sendEvent(item->window(), &event);
}

bool ChartTestData::wheel(QQuickItem* item, double x, double y, const QPoint& pixelDelta, const QPoint& angleDelta)
{
    if (item == nullptr || item->window() == nullptr)
        return false;
    const QPointF local(x, y);
    const QPointF scene = item->mapToScene(local);
    const QPointF global = item->mapToGlobal(local);
    QWheelEvent event(scene, global, pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    event.setAccepted(false);
    QCoreApplication::sendEvent(item->window(), &event);
    return event.isAccepted();
}
