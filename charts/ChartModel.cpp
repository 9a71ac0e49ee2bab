/*
 * Keeps the chart's shared X axis and the list of ChartAxis objects, which QML sees both as a list
 * model and as a list property. The X view is held in series seconds in m_viewRangeX and reaches
 * the axis through m_scale and m_offset, which come from the scaling mode's divisor and, for MJD,
 * the origin taken from the first series. The X data range is the union of the axes' ranges; when
 * it grows while tracking is on, the view is pulled to the data's end. Pan and zoom calls end in
 * setViewRangeX, which clamps to minimumX..maximumX. updateAxisX then writes range and ticks into
 * the axis, which triggers relabelling. setChart must receive a chart item before the axis is
 * drawn.
 */
#include "charts/DataRange.h"
#include "charts/ChartModel.h"

#include "charts/AxisTicks.h"
#include "charts/ChartAxes.h"
#include "charts/ChartAxis.h"
#include "charts/ChartPlot.h"
#include "session/TelemetrySeries.h"

#include <QAbstractAxis>
#include <QChart>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QValueAxis>

#include <cmath>

namespace {

// printf-style: up to seven significant digits, switching to exponent form for very large or small
// values.
constexpr char kValueFormat[] = "%.7G";
// Six decimals of a day is 0.0864 s, so MJD labels still separate sub-second ticks.
constexpr char kMjdFormat[] = "%.6F";
// The Modified Julian Date of 1970-01-01.
constexpr double kMjdOfUnixEpoch = 40587.0;
// Serves both as the divisor for the day-based modes and to turn epoch seconds into days in
// takeOrigin.
constexpr double kSecondsPerDay = 86400.0;

// divisor turns series seconds into axis units; labelFormat is what a value axis gets for that
// mode.
struct ScalingMode {
    double divisor;
    const char* labelFormat;
};

// Indexed by the scaling mode; the log mode draws data units as they are.
constexpr ScalingMode kScalingModes[] = {
    {1.0, kValueFormat},            // none
    {60.0, kValueFormat},           // minutes
    {3600.0, kValueFormat},         // hours
    {kSecondsPerDay, kValueFormat}, // days
    {kSecondsPerDay, kMjdFormat},   // MJD, offset by the origin
    {1.0, kValueFormat},            // log
    {1000.0, kValueFormat},         // thousands
};

// Only x and width are checked, since the X view keeps y and height fixed at 0 and 1.
bool finite(const QRectF& r) { return std::isfinite(r.x()) && std::isfinite(r.width()); }

} // namespace

ChartModel::ChartModel(QObject* parent) : QAbstractListModel(parent)
{
    // A linear axis to start with; a log axis is only made when the scaling mode switches to log.
    m_axisX = createAxisX(false);
    // The cast holds because createAxisX(false) makes a value axis; the cached format is reapplied
    // to later axes.
    m_labelFormatX = static_cast<QValueAxis*>(m_axisX.data())->labelFormat();
    // The labels follow the axis's range, its format and the axis itself.
    connect(this, &ChartModel::viewRangeXChanged, this, &ChartModel::relabelX);
    connect(this, &ChartModel::labelFormatXChanged, this, &ChartModel::relabelX);
    connect(this, &ChartModel::axisXChanged, this, &ChartModel::relabelX);
}

// The ticks the axis draws its labels at: from its anchor, a label each
// interval (a log axis labels the powers of ten).
void ChartModel::relabelX()
{
    // Stays empty if the axis is neither a value nor a log axis.
    AxisTicks ticks;
    if (const auto* axis = qobject_cast<QValueAxis*>(m_axisX.data()))
        ticks = valueAxisTicks(axis->min(), axis->max(), axis->tickInterval(), axis->tickAnchor(), m_labelFormatX);
    else if (const auto* log = qobject_cast<QLogValueAxis*>(m_axisX.data()))
        ticks = logAxisTicks(log->min(), log->max(), m_labelFormatX);
    // Range updates that leave the same labels do not reach QML.
    if (ticks.labels == m_labelsX)
        return;
    m_labelsX = ticks.labels;
    emit labelsXChanged();
}

ChartModel::~ChartModel()
{
    // The axes go first, so that their plots leave the chart before the X
    // axis they are attached to.
    for (ChartAxis* axis : std::as_const(m_axes))
        delete axis;
    m_axes.clear();
    // If the chart is already gone, m_chart is null and the axis is only deleted.
    if (m_axisX != nullptr) {
        if (m_chart != nullptr && m_chart->axes().contains(m_axisX))
            m_chart->removeAxis(m_axisX);
        delete m_axisX;
    }
}

// ---- the axis list --------------------------------------------------------------------

QQmlListProperty<ChartAxis> ChartModel::axisList()
{
    // All six callbacks route into the model's own methods, so row signals, connections and the
    // first-axis handover stay the same whether QML or C++ edits the list.
    return QQmlListProperty<ChartAxis>(this, nullptr, &ChartModel::appendAxis, &ChartModel::countAxes,
                                       &ChartModel::axisAt, &ChartModel::clearAxes, &ChartModel::replaceAxis,
                                       &ChartModel::removeLastAxis);
}

void ChartModel::appendAxis(QQmlListProperty<ChartAxis>* list, ChartAxis* axis)
{
    // Null and already listed axes are ignored by addAxis.
    static_cast<ChartModel*>(list->object)->addAxis(axis);
}

qsizetype ChartModel::countAxes(QQmlListProperty<ChartAxis>* list)
{
    return static_cast<ChartModel*>(list->object)->m_axes.size();
}

ChartAxis* ChartModel::axisAt(QQmlListProperty<ChartAxis>* list, qsizetype index)
{
    // Out-of-range indexes give null.
    return static_cast<ChartModel*>(list->object)->getAxis(int(index));
}

void ChartModel::clearAxes(QQmlListProperty<ChartAxis>* list)
{
    auto* self = static_cast<ChartModel*>(list->object);
    // Removing from the end means index 0 goes last, when there is no successor to hand its range
    // mode to.
    while (!self->m_axes.isEmpty())
        self->removeAxisAtIndex(int(self->m_axes.size()) - 1);
}

void ChartModel::replaceAxis(QQmlListProperty<ChartAxis>* list, qsizetype index, ChartAxis* axis)
{
    auto* self = static_cast<ChartModel*>(list->object);
    // An index out of range, a null axis or one already listed (the same axis included) leaves the
    // list unchanged.
    if (index < 0 || index >= self->m_axes.size() || axis == nullptr || self->m_axes.contains(axis))
        return;
    ChartAxis* old = self->m_axes.at(index);
    // The first axis's Y range mode is carried over to its replacement at index 0.
    const int mode = old->rangeModeY();
    self->retireAxis(old);
    self->setUpAxis(axis, index == 0);
    if (index == 0)
        axis->setRangeModeY(mode);
    // The row keeps its place, so only dataChanged is emitted, not a remove and an insert.
    self->m_axes[index] = axis;
    const QModelIndex row = self->index(int(index), 0);
    emit self->dataChanged(row, row, {kAxisRole});
    // The new axis may bring plots with other data and a first series for the MJD origin.
    self->updateDataRangeX();
    self->takeOriginsOf(axis);
    emit self->axesChanged();
}

void ChartModel::removeLastAxis(QQmlListProperty<ChartAxis>* list)
{
    auto* self = static_cast<ChartModel*>(list->object);
    // On an empty list this passes -1, which removeAxisAtIndex rejects.
    self->removeAxisAtIndex(int(self->m_axes.size()) - 1);
}

void ChartModel::addAxis(ChartAxis* axis)
{
    if (axis == nullptr || m_axes.contains(axis))
        return;
    // Only the first axis has its rangeModeYChanged forwarded as rangeModeY0Changed.
    setUpAxis(axis, m_axes.isEmpty());
    const int row = int(m_axes.size());
    beginInsertRows(QModelIndex(), row, row);
    m_axes.append(axis);
    endInsertRows();
    // Only an axis with plots can change the data range or supply a series origin.
    if (!axis->plots().isEmpty()) {
        updateDataRangeX();
        takeOriginsOf(axis);
    }
    emit axesChanged();
    emit axisCountChanged();
}

ChartAxis* ChartModel::createAxis()
{
    // addAxis reparents it to the model too.
    auto* axis = new ChartAxis(this);
    addAxis(axis);
    return axis;
}

ChartAxis* ChartModel::getAxis(int index) const
{
    return index >= 0 && index < m_axes.size() ? m_axes.at(index) : nullptr;
}

bool ChartModel::removeAxis(ChartAxis* axis)
{
    const qsizetype i = m_axes.indexOf(axis);
    // False when the axis is not listed.
    return i >= 0 && removeAxisAtIndex(int(i));
}

bool ChartModel::removeAxisAtIndex(int index)
{
    if (index < 0 || index >= m_axes.size())
        return false;
    // Read before removal. Example: removing index 0 of [A, B] hands A's mode and the forwarded
    // signal to B. For other indexes the value goes unused.
    const int mode = m_axes.first()->rangeModeY();
    beginRemoveRows(QModelIndex(), index, index);
    retireAxis(m_axes.takeAt(index));
    endRemoveRows();
    updateDataRangeX();
    if (index == 0 && !m_axes.isEmpty()) {
        ChartAxis* first = m_axes.first();
        first->setRangeModeY(mode);
        // UniqueConnection keeps a second connection from being made if the axis was already
        // connected.
        connect(first, &ChartAxis::rangeModeYChanged, this, &ChartModel::rangeModeY0Changed, Qt::UniqueConnection);
    }
    emit axesChanged();
    emit axisCountChanged();
    return true;
}

void ChartModel::setUpAxis(ChartAxis* axis, bool first)
{
    // The model owns every listed axis; retireAxis schedules its deletion.
    axis->setParent(this);
    axis->attach(this);
    if (first)
        connect(axis, &ChartAxis::rangeModeYChanged, this, &ChartModel::rangeModeY0Changed, Qt::UniqueConnection);
    // The first series to report data fixes the MJD origin.
    connect(axis, &ChartAxis::dataRangeXChanged, this, &ChartModel::updateDataRangeX);
    connect(axis, &ChartAxis::seriesDataAdded, this, &ChartModel::takeOrigin);
}

void ChartModel::retireAxis(ChartAxis* axis)
{
    axis->detach();
    // Cut before the deferred deletion, so signals in the meantime no longer reach the model.
    disconnect(axis, nullptr, this, nullptr);
    axis->deleteLater();
}

// A flat list: only the invisible root has rows.
int ChartModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_axes.size()); }

QVariant ChartModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_axes.size() || index.column() != 0)
        return {};
    // Display and edit roles also return the axis object, not text.
    if (role == kAxisRole || role == Qt::DisplayRole || role == Qt::EditRole)
        return QVariant::fromValue(m_axes.at(index.row()));
    return {};
}

QVariant ChartModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal &&
        (role == Qt::DisplayRole || role == Qt::EditRole || role == kAxisRole))
        return QStringLiteral("Axes");
    return {};
}

// Delegates reach the axis as "axis".
QHash<int, QByteArray> ChartModel::roleNames() const { return {{kAxisRole, "axis"}}; }

// ---- the chart ----------------------------------------------------------------------------

QChart* ChartModel::chart() const { return m_chart; }

QAbstractAxis* ChartModel::axisX() const { return m_axisX; }

void ChartModel::setChart(QObject* item)
{
    // Only the first item is taken; onChartDestroyed clears m_chartItem so a later item can be
    // set.
    if (item == nullptr || m_chartItem != nullptr)
        return;
    // A ChartView adopts the series given to it as children; the series then
    // knows its chart. The probe is deleted with the chart's series.
    auto* probe = new QLineSeries();
    probe->setParent(item);
    QChart* chart = probe->chart();
    // An item that does not adopt the series gives no chart; the probe is dropped and nothing
    // changes.
    if (chart == nullptr) {
        delete probe;
        return;
    }
    chart->removeAllSeries();
    m_chartItem = item;
    m_chart = chart;
    // On destruction the pointers are cleared and, if needed, a fresh X axis is built.
    connect(chart, &QObject::destroyed, this, &ChartModel::onChartDestroyed);
    chart->setTitle(m_title);
    // The X axis goes in at the current alignment; plots attach to it afterwards.
    chart->addAxis(m_axisX, m_alignmentX);
    emit chartChanged();
}

void ChartModel::onChartDestroyed()
{
    m_chartItem = nullptr;
    m_chart = nullptr;
    // The chart deletes the axes it holds; a later chart gets a new one.
    if (m_axisX == nullptr) {
        // The new axis takes the current kind, label format and view range, so a later chart
        // starts where this one stopped.
        m_axisX = createAxisX(m_scalingModeX == SCALE_X_LOG);
        if (auto* value = qobject_cast<QValueAxis*>(m_axisX.data()))
            value->setLabelFormat(m_labelFormatX);
        updateAxisX(m_viewRangeX.x(), m_viewRangeX.width());
    }
}

void ChartModel::setTitle(const QString& title)
{
    // The title is stored without a chart too; setChart applies it.
    if (title == m_title)
        return;
    m_title = title;
    if (m_chart != nullptr)
        m_chart->setTitle(title);
    emit titleChanged();
}

// ---- X units --------------------------------------------------------------------------------

QAbstractAxis* ChartModel::createAxisX(bool log) const
{
    return makeChartAxis(log ? ChartAxisKind::Log : ChartAxisKind::Value, QString::fromLatin1(kValueFormat), m_axisX,
                         true, const_cast<ChartModel*>(this));
}

void ChartModel::putAxisXInPlace(QAbstractAxis* axis)
{
    // The chart owns the axes it holds, so the outgoing axis is taken back under the model before
    // the new one is added.
    if (m_chart != nullptr) {
        if (m_axisX != nullptr && m_chart->axes().contains(m_axisX)) {
            m_chart->removeAxis(m_axisX);
            m_axisX->setParent(this);
        }
        m_chart->addAxis(axis, m_alignmentX);
    }
    // When the same axis is passed, as setAlignmentX does, it is only re-added at the new
    // alignment.
    if (axis != m_axisX) {
        if (m_axisX != nullptr)
            m_axisX->deleteLater();
        m_axisX = axis;
    }
    emit axisXChanged();
}

void ChartModel::setScalingModeX(int mode)
{
    // The unsigned cast also turns negative modes into large values, so they fail the same check.
    if (mode == m_scalingModeX || unsigned(mode) > unsigned(SCALE_X_1K))
        return;
    if (mode == SCALE_X_LOG) {
        // Run on the outgoing linear axis: the view becomes the data range with its start raised
        // to at least 0.
        const double start = std::max(m_dataRange.min, 0.0);
        updateAxisX(start, m_dataRange.max - start);
        putAxisXInPlace(createAxisX(true));
    } else if (m_scalingModeX == SCALE_X_LOG) {
        putAxisXInPlace(createAxisX(false));
        // Set directly here and applied to the new axis by the updateAxisX below.
        m_viewRangeX = QRectF(m_dataRange.min, 0.0, m_dataRange.width, 1.0);
    }
    const ScalingMode& units = kScalingModes[mode];
    const QString format = QString::fromLatin1(units.labelFormat);
    if (format != m_labelFormatX) {
        m_labelFormatX = format;
        if (auto* value = qobject_cast<QValueAxis*>(m_axisX.data()))
            value->setLabelFormat(format);
        emit labelFormatXChanged();
    }
    m_scalingModeX = mode;
    // m_mjdOrigin is 0 until a series is seen, so MJD without data has no offset.
    const double offset = mode == SCALE_X_MJD ? m_mjdOrigin : 0.0;
    if (units.divisor != m_divisor || offset != m_offset) {
        m_divisor = units.divisor;
        m_offset = offset;
        // Example: in hours the divisor is 3600, so 7200 s of series time reads 2.0 on the axis.
        m_scale = 1.0 / units.divisor;
        emit transformXChanged();
        // The selection's axis range depends on scale and offset.
        emit selectedAxisRangeChanged();
    }
    // Redraws the unchanged view in the new units.
    updateAxisX(m_viewRangeX.x(), m_viewRangeX.width());
    emit scalingModeXChanged();
}

void ChartModel::takeOriginsOf(const ChartAxis* axis)
{
    for (const ChartPlot* plot : axis->plots())
        if (plot->series() != nullptr)
            takeOrigin(plot->series());
}

void ChartModel::takeOrigin(const TelemetrySeries* series)
{
    // The origin is taken once; 0 means none taken yet.
    if (m_mjdOrigin != 0.0 || series == nullptr)
        return;
    // Example: a series starting 86400 s after the epoch gives 86400 / 86400 + 40587 = 40588; x =
    // 43200 s then shows as 40588.5.
    m_mjdOrigin = double(series->startDate().toSecsSinceEpoch()) / kSecondsPerDay + kMjdOfUnixEpoch;
    if (m_scalingModeX == SCALE_X_MJD && m_offset != m_mjdOrigin) {
        m_offset = m_mjdOrigin;
        emit transformXChanged();
    }
}

void ChartModel::setTickCountX(int count)
{
    // Fewer than two ticks are rejected.
    if (count == m_tickCountX || count < 2)
        return;
    m_tickCountX = count;
    emit tickCountXChanged();
}

// ---- limits and the view ------------------------------------------------------------------

double ChartModel::minimumX() const
{
    // Without explicit bounds, a view already left of the data may stay there.
    if (boundsSet())
        return m_viewBoundsX.left();
    return m_dataRange.isEmpty() ? m_viewRangeX.x() : std::min(m_viewRangeX.x(), m_dataRange.min);
}

double ChartModel::maximumX() const
{
    double right = viewRight();
    if (boundsSet())
        right = m_viewBoundsX.right();
    else if (!m_dataRange.isEmpty())
        right = std::max(m_dataRange.max, viewRight());
    // Example: data 0..5 with a minimum view of 10 gives a maximum of 10.
    return m_minViewX > 0 ? std::max(right, minimumX() + m_minViewX) : right;
}

double ChartModel::fullMinimumX() const
{
    if (boundsSet())
        return m_viewBoundsX.left();
    // Unlike minimumX, the current view is ignored unless there is no data.
    return m_dataRange.isEmpty() ? m_viewRangeX.x() : m_dataRange.min;
}

double ChartModel::fullMaximumX() const
{
    double right = viewRight();
    if (boundsSet())
        right = m_viewBoundsX.right();
    else if (!m_dataRange.isEmpty())
        right = m_dataRange.max;
    return m_minViewX > 0 ? std::max(right, fullMinimumX() + m_minViewX) : right;
}

void ChartModel::setViewBoundsX(const QRectF& bounds)
{
    // The current view is not re-clamped here; the next setViewRangeX uses the new bounds.
    if (bounds == m_viewBoundsX)
        return;
    m_viewBoundsX = bounds;
    emit viewBoundsXChanged();
}

void ChartModel::setMinViewX(double width)
{
    // The negated test also rejects NaN.
    if (width == m_minViewX || !(width >= kMinimumSpan) || !std::isfinite(width))
        return;
    m_minViewX = width;
    emit minViewXChanged();
}

void ChartModel::setViewRangeX(const QRectF& range)
{
    // Negative widths and non-finite start or width are ignored.
    if (range.width() < 0 || !finite(range))
        return;
    double x = range.x();
    double w = range.width();
    // A narrow view is widened about its centre. Example: x 10, w 2, minimum 6 gives x 8, w 6,
    // centre still 11.
    if (w < m_minViewX) {
        x -= (m_minViewX - w) / 2.0;
        w = m_minViewX;
    }
    // The right end is clamped first, the start second, so minimumX wins when the view is wider
    // than the range.
    const double start = std::max(std::min(maximumX() - w, x), minimumX());
    // A width change made by hand drops the tracking width.
    if (w != m_viewRangeX.width())
        setTrackingWidthReset();
    updateAxisX(start, w);
    if (m_dataRange.isEmpty())
        return;
    // Tracking means the right edge is within 1% of the view width of the data's end. Example:
    // width 100, data max 1000: a right edge of 999 or more tracks.
    const bool follows = viewRight() >= m_dataRange.max - m_viewRangeX.width() / 100.0;
    if (follows != m_tracking) {
        m_tracking = follows;
        if (follows)
            applyTracking();
        emit trackingChanged();
    }
}

void ChartModel::setTrackingWidthReset()
{
    // -1 stands for no tracking width.
    if (m_trackingWidth == -1.0)
        return;
    m_trackingWidth = -1.0;
    emit trackingWidthChanged();
}

void ChartModel::updateAxisX(double start, double width)
{
    // The view is kept in series seconds; y and height are constant.
    m_viewRangeX = QRectF(start, 0.0, width, 1.0);
    if (auto* axis = qobject_cast<QValueAxis*>(m_axisX.data())) {
        const double a = start * m_scale + m_offset;
        const double b = (start + width) * m_scale + m_offset;
        // A view without width has no tick layout: log10(0) would give a
        // zero step and a NaN anchor.
        if (width > 0 && std::isfinite(width)) {
            // The step comes from the width per tick in axis units. Example: 3600 s in minutes
            // with 5 ticks asks for a 12-minute step.
            const TickStep tick = tickStepFor(width / m_divisor / m_tickCountX);
            // Minor ticks: one for a mantissa of 2, four for 5, none when the step is exactly 1,
            // else one.
            const int minor = tick.mantissa == 2 ? 1 : tick.mantissa == 5 ? 4 : tick.step == 1.0 ? 0 : 1;
            // The largest step multiple at or below the start. Example: a 13, step 5 gives 10.
            const double anchor = std::floor(a / tick.step) * tick.step;
            // The anchor is set before the range only when the start moves right.
            const bool anchorMoves = a > axis->min();
            // If the view more than doubles over the axis span (converted back to seconds), the
            // coarser interval is set before the wider range; otherwise the range goes in first.
            if (width > 2.0 * (axis->max() - axis->min()) * m_divisor) {
                axis->setTickInterval(tick.step);
                axis->setMinorTickCount(minor);
                if (anchorMoves)
                    axis->setTickAnchor(anchor);
                axis->setRange(a, b);
            } else {
                if (anchorMoves)
                    axis->setTickAnchor(anchor);
                axis->setRange(a, b);
                axis->setTickInterval(tick.step);
                axis->setMinorTickCount(minor);
            }
            // Set again after the range, so it holds whichever branch ran.
            axis->setTickAnchor(anchor);
        } else {
            // A view without width or with an infinite one only gets its range; the tick layout is
            // left as it was.
            axis->setRange(a, b);
        }
    } else if (auto* log = qobject_cast<QLogValueAxis*>(m_axisX.data())) {
        // Both ends are held at 1 or more, so a view starting at 0 shows from 1.
        log->setRange(std::max(start, 1.0), std::max(start + width, 1.0));
    }
    emit viewRangeXChanged();
    // The selection's view coordinates move with the view.
    if (m_selectionActive)
        emit selectionChanged();
}

void ChartModel::setTracking(bool tracking)
{
    if (tracking == m_tracking)
        return;
    m_tracking = tracking;
    if (tracking)
        applyTracking();
    emit trackingChanged();
}

void ChartModel::setTrackingWidth(double width)
{
    if (std::isnan(width))
        return;
    // Any negative width becomes -1; NaN was rejected above.
    width = width < 0 ? -1.0 : width;
    if (width == m_trackingWidth)
        return;
    m_trackingWidth = width;
    emit trackingWidthChanged();
}

void ChartModel::applyTracking()
{
    // Nothing to do unless data runs past the view's right edge.
    if (m_dataRange.isEmpty() || !(m_dataRange.max > viewRight()))
        return;
    double left = m_viewRangeX.x();
    const double w = m_viewRangeX.width();
    double width = 0.0;
    // Narrower than the tracking width: the left edge stays and the view widens up to the tracking
    // width, but not past the data's end. Example: left 0, data max 80, tracking width 100 gives
    // width 80.
    if (w < m_trackingWidth) {
        width = std::max(std::min(m_dataRange.max - left, m_trackingWidth), m_minViewX);
    } else if (m_trackingWidth != 0.0) {
        // With a non-zero tracking width (or -1), the width is kept and the view slides. Example:
        // left 0, width 100, data max 250 gives left 150.
        width = std::max(w, m_minViewX);
        if (m_dataRange.max > left + width)
            left = m_dataRange.max - width;
    } else {
        // A tracking width of 0 keeps the left edge and stretches the view to the data's end.
        width = std::max(m_dataRange.max - left, m_minViewX);
    }
    updateAxisX(left, width);
}

void ChartModel::updateDataRangeX()
{
    DataRange sum;
    // The union of every axis's X data range.
    for (const ChartAxis* axis : std::as_const(m_axes))
        sum = uniteRanges(sum, axis->dataRangeX());
    if (sum.min == m_dataRange.min && sum.max == m_dataRange.max)
        return;
    const DataRange old = m_dataRange;
    m_dataRange = sum;
    // On the first data, the view covers all of it and tracking is switched on.
    if (old.isEmpty() && !sum.isEmpty()) {
        updateAxisX(fullMinimumX(), fullMaximumX() - fullMinimumX());
        if (!m_tracking) {
            m_tracking = true;
            applyTracking();
            emit trackingChanged();
        }
        // A full view already wider than the tracking width drops that width.
        if (m_trackingWidth != -1.0 && m_viewRangeX.width() > m_trackingWidth)
            setTrackingWidthReset();
        emit emptyChanged();
    } else if (!sum.isEmpty() && sum.max > old.max && m_tracking) {
        applyTracking();
    } else if (!old.isEmpty() && sum.isEmpty()) {
        emit emptyChanged();
        if (m_selectionActive) {
            m_x1 = m_x2;
            m_selectionActive = false;
            emit selectionActiveChanged();
            emit selectionChanged();
        }
    }
    // Emitted on any change, including a shrink that leaves data.
    emit dataRangeXChanged();
}

// ---- pan and zoom ---------------------------------------------------------------------------

void ChartModel::panX(double vdist)
{
    const double w = m_viewRangeX.width();
    // vdist is a fraction of the view width. Example: width 100, vdist 0.25 moves the start by 25.
    double start = std::max(m_viewRangeX.x() + w * vdist, minimumX());
    if (maximumX() < start + w)
        start = maximumX() - w;
    // setViewRangeX clamps again and re-evaluates tracking.
    setViewRangeX(QRectF(start, 0.0, w, 1.0));
}

void ChartModel::panToBeginning() { setViewRangeX(QRectF(minimumX(), 0.0, m_viewRangeX.width(), 1.0)); }

void ChartModel::panToEnd()
{
    const double w = m_viewRangeX.width();
    // The max keeps the start at minimumX when the view is wider than the range.
    setViewRangeX(QRectF(std::max(maximumX() - w, minimumX()), 0.0, w, 1.0));
}

void ChartModel::zoomX(double factor, double vxFocus)
{
    // A zero factor is allowed and becomes m_minViewX.
    if (factor < 0 || !std::isfinite(factor))
        return;
    // The focus is clamped to 0..1; NaN fails the test and becomes 0.
    const double a = vxFocus > 0 ? std::min(vxFocus, 1.0) : 0.0;
    const double x = m_viewRangeX.x();
    const double w = m_viewRangeX.width();
    double width = std::max(w * factor, m_minViewX);
    // The focus point keeps its place. Example: x 0, w 100, focus 0.5, factor 0.5: width 50, start
    // 25, and 50 stays in the middle.
    double start = std::max(x + a * w - a * width, minimumX());
    if (maximumX() < start + width) {
        start = maximumX() - width;
        // A view too wide for the range is cut to the whole range.
        if (start < minimumX()) {
            start = minimumX();
            width = maximumX() - minimumX();
        }
    }
    setViewRangeX(QRectF(start, 0.0, width, 1.0));
}

void ChartModel::zoomToWidth(double dwidth)
{
    if (std::isnan(dwidth))
        return;
    const double d = std::max(dwidth, m_minViewX);
    // When tracking, the right edge stays put; otherwise the left edge does.
    const double start = m_tracking ? m_viewRangeX.x() + m_viewRangeX.width() - d : m_viewRangeX.x();
    const Span fitted = fitSpan(start, d, minimumX(), maximumX());
    setViewRangeX(QRectF(fitted.start, 0.0, fitted.width, 1.0));
}

void ChartModel::zoomAll()
{
    // Covers the full range even if the view lies outside it.
    const double low = fullMinimumX();
    setViewRangeX(QRectF(low, 0.0, fullMaximumX() - low, 1.0));
}

// ---- selection --------------------------------------------------------------------------------

QRectF ChartModel::selectedAxisRange() const
{
    // In axis units. Example: in hours, m_x1 = 3600 s gives 1.0.
    return QRectF(QPointF(m_x1 * m_scale + m_offset, 0.0), QPointF(m_x2 * m_scale + m_offset, 0.0));
}

QRectF ChartModel::selection() const
{
    const double w = m_viewRangeX.width();
    // No view width means an empty selection.
    if (!(w > 0))
        return {};
    const double x = m_viewRangeX.x();
    // Outside 0..1 when the selection leaves the view. Example: view 100..200 maps 150 to 0.5.
    return QRectF(QPointF((m_x1 - x) / w, 0.0), QPointF((m_x2 - x) / w, 0.0));
}

void ChartModel::select(double vx1, double vx2)
{
    const double x = m_viewRangeX.x();
    const double w = m_viewRangeX.width();
    // vx1 and vx2 are fractions of the view width.
    selectData(x + w * vx1, x + w * vx2);
}

void ChartModel::selectData(double x1, double x2)
{
    if (!(m_viewRangeX.width() > 0) || !std::isfinite(x1) || !std::isfinite(x2))
        return;
    // Ordered so that m_x1 is never above m_x2.
    setSelection(std::min(x1, x2), std::max(x1, x2));
}

void ChartModel::setSelection(double x1, double x2)
{
    // selectionActiveChanged fires only on activation; the edge signals only when an edge moves.
    const bool wasActive = m_selectionActive;
    m_selectionActive = true;
    if (x1 != m_x1 || x2 != m_x2) {
        m_x1 = x1;
        m_x2 = x2;
        emit selectedDataChanged();
        emit selectedAxisRangeChanged();
        emit selectionChanged();
    }
    if (!wasActive)
        emit selectionActiveChanged();
}

void ChartModel::clearSelection()
{
    if (!m_selectionActive)
        return;
    // Clearing collapses m_x1 onto m_x2; the edge signals follow only if the edges differed.
    const bool moved = m_x1 != m_x2;
    m_x1 = m_x2;
    m_selectionActive = false;
    emit selectionActiveChanged();
    emit selectionChanged();
    if (moved) {
        emit selectedDataChanged();
        emit selectedAxisRangeChanged();
    }
}

// ---- X axis look ------------------------------------------------------------------------------

void ChartModel::setAlignmentX(Qt::Alignment alignment)
{
    // Only the top and bottom bits count. Example: AlignTop | AlignLeft becomes AlignTop;
    // AlignLeft alone is ignored.
    alignment &= Qt::AlignTop | Qt::AlignBottom;
    if (alignment == 0 || alignment == m_alignmentX)
        return;
    m_alignmentX = alignment;
    if (m_chart != nullptr)
        putAxisXInPlace(m_axisX);
    else
        emit axisXChanged();
    emit alignmentXChanged();
}

// The X-axis look is read from and written to the current axis object; the model keeps no copy of
// these settings.
QFont ChartModel::axisLabelFont() const { return m_axisX->labelsFont(); }

void ChartModel::setAxisLabelFont(const QFont& font)
{
    if (font == m_axisX->labelsFont())
        return;
    m_axisX->setLabelsFont(font);
    emit axisLabelFontChanged();
}

QFont ChartModel::axisTitleFont() const { return m_axisX->titleFont(); }

void ChartModel::setAxisTitleFont(const QFont& font)
{
    if (font == m_axisX->titleFont())
        return;
    m_axisX->setTitleFont(font);
    emit axisTitleFontChanged();
}

QColor ChartModel::gridColorX() const { return m_axisX->gridLineColor(); }

void ChartModel::setGridColorX(const QColor& color)
{
    if (color == m_axisX->gridLineColor())
        return;
    m_axisX->setGridLineColor(color);
    emit gridColorXChanged();
}

QColor ChartModel::minorGridColorX() const { return m_axisX->minorGridLineColor(); }

void ChartModel::setMinorGridColorX(const QColor& color)
{
    if (color == m_axisX->minorGridLineColor())
        return;
    m_axisX->setMinorGridLineColor(color);
    emit minorGridColorXChanged();
}

QColor ChartModel::labelColorX() const { return m_axisX->labelsColor(); }

void ChartModel::setLabelColorX(const QColor& color)
{
    if (color == m_axisX->labelsColor())
        return;
    m_axisX->setLabelsColor(color);
    // The label colour is also used for the title.
    m_axisX->setTitleBrush(QBrush(color));
    emit labelColorXChanged();
}

QColor ChartModel::lineColorX() const { return m_axisX->linePenColor(); }

void ChartModel::setLineColorX(const QColor& color)
{
    if (color == m_axisX->linePenColor())
        return;
    m_axisX->setLinePenColor(color);
    emit lineColorXChanged();
}

QString ChartModel::titleX() const { return m_axisX->titleText(); }

void ChartModel::setTitleX(const QString& title)
{
    if (title == m_axisX->titleText())
        return;
    m_axisX->setTitleText(title);
    emit titleXChanged();
}

bool ChartModel::visibleX() const { return m_axisX->labelsVisible(); }

void ChartModel::setVisibleX(bool visible)
{
    if (visible == m_axisX->labelsVisible())
        return;
    m_axisX->setLabelsVisible(visible);
    // Labels and title are shown or hidden together; the getter reads the labels only.
    m_axisX->setTitleVisible(visible);
    emit visibleXChanged();
}
