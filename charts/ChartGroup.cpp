#include "charts/ChartGroup.h"

#include "charts/ChartAxes.h"
#include "charts/ChartAxis.h"
#include "charts/ChartGroupView.h"
#include "charts/ChartModel.h"
#include "session/TelemetrySeries.h"

#include <algorithm>

namespace {

// Sets a guard flag for one scope, so that the group passes over the echo of
// a change it makes itself; nested scopes keep the outer setting.
class GuardScope
{
public:
    explicit GuardScope(bool& flag) : m_flag(flag), m_before(flag) { m_flag = true; }
    ~GuardScope() { m_flag = m_before; }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    bool& m_flag;
    bool m_before;
};

} // namespace

ChartGroup::ChartGroup(QObject* parent) : QObject(parent) {}

ChartGroup::~ChartGroup() = default;

QRectF ChartGroup::selectedData() const
{
    return QRectF(m_current.x1, 0.0, std::max(m_current.x2 - m_current.x1, 0.0), 1.0);
}

bool ChartGroup::hasSavedState(const TelemetrySeries* series) const { return m_saved.contains(series); }

ViewState ChartGroup::savedState(const TelemetrySeries* series) const { return m_saved.value(series); }

ViewState* ChartGroup::stateOf(ChartGroupView* view)
{
    const auto it = m_saved.find(view->series());
    return it == m_saved.end() ? nullptr : &it.value();
}

// ---- property writes --------------------------------------------------------------

void ChartGroup::setScalingModeX(int mode)
{
    m_pins.scalingModeX = true;
    setScalingModeX(mode, nullptr);
}

void ChartGroup::setTracking(bool tracking)
{
    m_pins.tracking = true;
    setTracking(tracking, nullptr);
}

void ChartGroup::setTrackingWidth(double width)
{
    m_pins.trackingWidth = true;
    setTrackingWidth(width, nullptr);
}

void ChartGroup::setViewRangeX(const QRectF& range)
{
    m_pins.viewRangeX = true;
    setViewRange(range, nullptr);
}

void ChartGroup::selectData(double x1, double x2) { setSelection(std::min(x1, x2), std::max(x1, x2), true, nullptr); }

void ChartGroup::clearSelection() { setSelection(m_current.x2, m_current.x2, false, nullptr); }

void ChartGroup::zoomAll()
{
    if (m_saved.isEmpty())
        return;
    bool first = true;
    double lo = 0.0;
    double hi = 0.0;
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
        const TelemetrySeries* s = it.key();
        lo = first ? s->minX() : std::min(lo, s->minX());
        hi = first ? s->maxX() : std::max(hi, s->maxX());
        first = false;
    }
    if (hi > lo)
        setViewRange(QRectF(lo, 0.0, hi - lo, 0.0), nullptr);
}

void ChartGroup::zoomToWidth(double dwidth)
{
    if (!(dwidth > 0) || m_saved.isEmpty())
        return;
    const QRectF v = m_current.viewRangeX;
    double lo = v.left();
    double hi = v.right();
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
        lo = std::min(lo, it.key()->minX());
        hi = std::max(hi, it.key()->maxX());
    }
    const double x = m_current.tracking ? v.x() + v.width() - dwidth : v.x();
    const Span fitted = fitSpan(x, dwidth, lo, hi);
    setViewRange(QRectF(fitted.start, 0.0, fitted.width, 0.0), nullptr);
}

// ---- the group's setters ------------------------------------------------------------

void ChartGroup::announce(const ViewState& old)
{
    if (old.scalingModeX != m_current.scalingModeX)
        emit scalingModeXChanged();
    if (old.viewRangeX.topLeft() != m_current.viewRangeX.topLeft() ||
        old.viewRangeX.size() != m_current.viewRangeX.size())
        emit viewRangeXChanged();
    if (old.tracking != m_current.tracking)
        emit trackingChanged();
    if (old.trackingWidth != m_current.trackingWidth)
        emit trackingWidthChanged();
    if (old.x1 != m_current.x1 || old.x2 != m_current.x2)
        emit selectedDataChanged();
    if (old.selectionActive != m_current.selectionActive)
        emit selectionActiveChanged();
}

void ChartGroup::forEachFollower(ChartGroupView* except, const std::function<void(ChartGroupView*)>& apply)
{
    // A reaction may change the list; work on the views as they were.
    const QList<ChartGroupView*> views = m_views;
    for (ChartGroupView* view : views)
        if (view != except && view->synchronized() && m_views.contains(view))
            apply(view);
}

void ChartGroup::setScalingModeX(int mode, ChartGroupView* except)
{
    const ViewState old = m_current;
    m_current.scalingModeX = mode;
    announce(old);
    forEachFollower(except, [this, mode](ChartGroupView* v) { applyScalingModeX(v, mode); });
}

void ChartGroup::setTracking(bool tracking, ChartGroupView* except)
{
    const ViewState old = m_current;
    m_current.tracking = tracking;
    announce(old);
    forEachFollower(except, [this, tracking](ChartGroupView* v) { applyTracking(v, tracking); });
}

void ChartGroup::setTrackingWidth(double width, ChartGroupView* except)
{
    const ViewState old = m_current;
    m_current.trackingWidth = width;
    announce(old);
    forEachFollower(except, [this, width](ChartGroupView* v) { applyTrackingWidth(v, width); });
}

void ChartGroup::setViewRange(const QRectF& range, ChartGroupView* except)
{
    const ViewState old = m_current;
    m_current.viewRangeX = range;
    announce(old);
    forEachFollower(except, [this, range](ChartGroupView* v) { applyViewRange(v, range); });
}

void ChartGroup::setSelection(double x1, double x2, bool active, ChartGroupView* except)
{
    const ViewState old = m_current;
    m_current.x1 = x1;
    m_current.x2 = x2;
    m_current.selectionActive = active;
    announce(old);
    forEachFollower(except, [this, x1, x2, active](ChartGroupView* v) { applySelection(v, x1, x2, active); });
}

// ---- applying items to a chart ------------------------------------------------------------

void ChartGroup::applyScalingModeX(ChartGroupView* view, int mode)
{
    if (ViewState* saved = stateOf(view))
        saved->scalingModeX = mode;
    // A change of units lays the axis again, which announces a view change.
    GuardScope units(m_guards.scalingModeX);
    GuardScope range(m_guards.viewRange);
    if (ChartModel* chart = view->chart())
        chart->setScalingModeX(mode);
}

void ChartGroup::applyViewRange(ChartGroupView* view, const QRectF& range)
{
    if (ViewState* saved = stateOf(view))
        saved->viewRangeX = range;
    ChartModel* chart = view->chart();
    if (chart == nullptr || !(range.width() > 0))
        return;
    GuardScope guard(m_guards.viewRange);
    chart->updateAxisX(range.x(), range.width());
    if (!chart->empty()) {
        const DataRange data = chart->dataRange();
        chart->setTracking(range.right() >= data.max - range.width() / 100.0);
    }
}

void ChartGroup::applyTracking(ChartGroupView* view, bool tracking)
{
    if (ViewState* saved = stateOf(view))
        saved->tracking = tracking;
    GuardScope guard(m_guards.tracking);
    if (ChartModel* chart = view->chart())
        chart->setTracking(tracking);
}

void ChartGroup::applyTrackingWidth(ChartGroupView* view, double width)
{
    if (ViewState* saved = stateOf(view))
        saved->trackingWidth = width;
    GuardScope guard(m_guards.trackingWidth);
    if (ChartModel* chart = view->chart())
        chart->setTrackingWidth(width);
}

void ChartGroup::applySelection(ChartGroupView* view, double x1, double x2, bool active)
{
    if (ViewState* saved = stateOf(view)) {
        saved->x1 = x1;
        saved->x2 = x2;
        saved->selectionActive = active;
    }
    GuardScope guard(m_guards.selection);
    ChartModel* chart = view->chart();
    if (chart == nullptr)
        return;
    if (active)
        chart->selectData(x1, x2);
    else
        chart->clearSelection();
}

// ---- views --------------------------------------------------------------------------------

void ChartGroup::attachView(ChartGroupView* view)
{
    if (view == nullptr || m_views.contains(view))
        return;
    TelemetrySeries* series = view->series();
    if (series != nullptr && !m_saved.contains(series)) {
        ViewState st;
        if (const ChartModel* chart = view->chart()) {
            st.tracking = chart->tracking();
            st.trackingWidth = chart->trackingWidth();
            st.viewRangeX = chart->viewRangeX();
            st.x1 = chart->selectionStart();
            st.x2 = chart->selectionEnd();
            st.selectionActive = chart->selectionActive();
            const ChartAxis* first = chart->getAxis(0);
            st.rangeModeY0 = first != nullptr ? first->rangeModeY() : 0;
        }
        st.rangeMetric = view->defaultRangeMetric();
        m_saved.insert(series, st);
        connect(series, &QObject::destroyed, this, [this, series] { m_saved.remove(series); });
    }
    restoreViewState(view);
    connect(view, &QObject::destroyed, this, [this, view] { m_views.removeAll(view); });
    connect(view, &ChartGroupView::rangeMetricChanged, this, [this, view] { onRangeMetricChanged(view); });
    connect(view, &ChartGroupView::scalingModeXChanged, this, [this, view] { onScalingModeXChanged(view); });
    connect(view, &ChartGroupView::rangeModeY0Changed, this, [this, view] { onRangeModeY0Changed(view); });
    connect(view, &ChartGroupView::selectionActiveChanged, this, [this, view] { onSelectionChanged(view); });
    connect(view, &ChartGroupView::selectedDataChanged, this, [this, view] { onSelectionChanged(view); });
    connect(view, &ChartGroupView::synchronizedChanged, this, [this, view] { onSynchronizedChanged(view); });
    connect(view, &ChartGroupView::trackingChanged, this, [this, view] { onTrackingChanged(view); });
    connect(view, &ChartGroupView::trackingWidthChanged, this, [this, view] { onTrackingWidthChanged(view); });
    connect(view, &ChartGroupView::viewRangeXChanged, this, [this, view] { onViewRangeXChanged(view); });
    m_views.append(view);
}

void ChartGroup::detachView(ChartGroupView* view)
{
    if (!m_views.contains(view))
        return;
    disconnect(view, nullptr, this, nullptr);
    m_views.removeAll(view);
}

void ChartGroup::restoreViewState(ChartGroupView* view)
{
    if (view == nullptr || view->series() == nullptr || !m_saved.contains(view->series()))
        return;
    const TelemetrySeries* series = view->series();
    ViewState st = m_saved.value(series);
    ChartModel* chart = view->chart();
    {
        GuardScope guard(m_guards.rangeModeY0);
        if (ChartAxis* first = chart != nullptr ? chart->getAxis(0) : nullptr)
            first->setRangeModeY(st.rangeModeY0);
    }
    {
        GuardScope guard(m_guards.rangeMetric);
        view->setRangeMetric(st.rangeMetric);
    }
    {
        GuardScope guard(m_guards.synchronized);
        view->setSynchronized(st.synchronized);
    }
    if (st.synchronized) {
        bool othersFollow = false;
        for (auto it = m_saved.cbegin(); it != m_saved.cend() && !othersFollow; ++it)
            othersFollow = it.key() != series && it.value().synchronized;
        if (!othersFollow) {
            const ViewState old = m_current;
            if (!m_pins.scalingModeX)
                m_current.scalingModeX = st.scalingModeX;
            if (!m_pins.tracking)
                m_current.tracking = st.tracking;
            if (!m_pins.trackingWidth)
                m_current.trackingWidth = st.trackingWidth;
            if (!m_pins.viewRangeX)
                m_current.viewRangeX = st.viewRangeX;
            m_current.x1 = st.x1;
            m_current.x2 = st.x2;
            m_current.selectionActive = st.selectionActive;
            announce(old);
        }
        st.scalingModeX = m_current.scalingModeX;
        st.tracking = m_current.tracking;
        st.trackingWidth = m_current.trackingWidth;
        st.viewRangeX = m_current.viewRangeX;
        st.x1 = m_current.x1;
        st.x2 = m_current.x2;
        st.selectionActive = m_current.selectionActive;
    }
    applyScalingModeX(view, st.scalingModeX);
    applyViewRange(view, st.viewRangeX);
    applyTrackingWidth(view, st.trackingWidth);
    applyTracking(view, st.tracking);
    applySelection(view, st.x1, st.x2, st.selectionActive);
    if (st.synchronized)
        followSlidChart(view);
}

void ChartGroup::followSlidChart(ChartGroupView* view)
{
    // Tracking slides a chart whose data ends later than the group's view to
    // its own end. A chart that joins is not heard yet, so the group takes
    // that view itself and hands it on, as it does for any synchronised
    // chart that moves: every synchronised chart shows one range.
    const ChartModel* chart = view->chart();
    const QRectF group = m_current.viewRangeX;
    if (chart == nullptr || !(group.width() > 0))
        return;
    const QRectF shown = chart->viewRangeX();
    if (shown.x() == group.x() && shown.width() == group.width())
        return;
    if (ViewState* saved = stateOf(view))
        saved->viewRangeX = shown;
    setViewRange(shown, view);
}

// ---- reactions to a view's signals ---------------------------------------------------------

void ChartGroup::onRangeMetricChanged(ChartGroupView* view)
{
    if (m_guards.rangeMetric)
        return;
    if (ViewState* saved = stateOf(view))
        saved->rangeMetric = view->rangeMetric();
}

void ChartGroup::onRangeModeY0Changed(ChartGroupView* view)
{
    if (m_guards.rangeModeY0)
        return;
    const ChartAxis* first = view->chart() != nullptr ? view->chart()->getAxis(0) : nullptr;
    if (ViewState* saved = stateOf(view); saved != nullptr && first != nullptr)
        saved->rangeModeY0 = first->rangeModeY();
}

void ChartGroup::onScalingModeXChanged(ChartGroupView* view)
{
    if (m_guards.scalingModeX || view->chart() == nullptr)
        return;
    const int mode = view->chart()->scalingModeX();
    if (ViewState* saved = stateOf(view))
        saved->scalingModeX = mode;
    if (view->synchronized())
        setScalingModeX(mode, view);
}

void ChartGroup::onSelectionChanged(ChartGroupView* view)
{
    if (m_guards.selection || view->chart() == nullptr)
        return;
    const ChartModel* chart = view->chart();
    const double x1 = chart->selectionStart();
    const double x2 = chart->selectionEnd();
    const bool active = chart->selectionActive();
    if (ViewState* saved = stateOf(view)) {
        saved->x1 = x1;
        saved->x2 = x2;
        saved->selectionActive = active;
    }
    if (view->synchronized())
        setSelection(x1, x2, active, view);
}

void ChartGroup::onSynchronizedChanged(ChartGroupView* view)
{
    if (m_guards.synchronized)
        return;
    if (ViewState* saved = stateOf(view))
        saved->synchronized = view->synchronized();
    if (view->synchronized())
        restoreViewState(view);
}

void ChartGroup::onTrackingChanged(ChartGroupView* view)
{
    if (m_guards.tracking || view->chart() == nullptr)
        return;
    const bool tracking = view->chart()->tracking();
    if (ViewState* saved = stateOf(view))
        saved->tracking = tracking;
    if (view->synchronized())
        setTracking(tracking, view);
}

void ChartGroup::onTrackingWidthChanged(ChartGroupView* view)
{
    if (m_guards.trackingWidth || view->chart() == nullptr)
        return;
    const double width = view->chart()->trackingWidth();
    if (ViewState* saved = stateOf(view))
        saved->trackingWidth = width;
    if (view->synchronized())
        setTrackingWidth(width, view);
}

void ChartGroup::onViewRangeXChanged(ChartGroupView* view)
{
    if (m_guards.viewRange || view->chart() == nullptr)
        return;
    const QRectF range = view->chart()->viewRangeX();
    if (ViewState* saved = stateOf(view))
        saved->viewRangeX = range;
    if (view->synchronized())
        setViewRange(range, view);
}
