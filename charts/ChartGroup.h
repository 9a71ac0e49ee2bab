#pragma once

// Keeps several charts in step: the X units, the view, tracking with its
// width, and the selection. Each chart takes part through a ChartGroupView,
// which links it with the series it shows. The group also remembers, per
// series, how that series' chart was last set up, so that a chart tile
// closed and opened again, or switched to another series, comes back as it
// was. A change the user makes on one synchronised chart becomes the group's
// value and reaches every other synchronised chart; guard flags keep the
// group from taking the echoes of its own changes for the user's. GUI
// thread only.

#include <QHash>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>

class ChartGroupView;
class TelemetrySeries;

// How one series' chart was set up, and the group's own shared values (of
// which only the first seven fields are used).
struct ViewState {
    int scalingModeX = 0;
    bool tracking = true;
    double trackingWidth = -1.0;
    QRectF viewRangeX;
    double x1 = 0.0;
    double x2 = 0.0;
    bool selectionActive = false;
    bool synchronized = true;
    int rangeModeY0 = 0;
    QString rangeMetric;
};

class ChartGroup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int scalingModeX READ scalingModeX WRITE setScalingModeX NOTIFY scalingModeXChanged)
    Q_PROPERTY(bool tracking READ tracking WRITE setTracking NOTIFY trackingChanged)
    Q_PROPERTY(double trackingWidth READ trackingWidth WRITE setTrackingWidth NOTIFY trackingWidthChanged)
    Q_PROPERTY(QRectF viewRangeX READ viewRangeX WRITE setViewRangeX NOTIFY viewRangeXChanged)
    Q_PROPERTY(bool selectionActive READ selectionActive NOTIFY selectionActiveChanged)
    Q_PROPERTY(QRectF selectedData READ selectedData NOTIFY selectedDataChanged)

public:
    explicit ChartGroup(QObject* parent = nullptr);
    ~ChartGroup() override;

    int scalingModeX() const { return m_current.scalingModeX; }
    bool tracking() const { return m_current.tracking; }
    double trackingWidth() const { return m_current.trackingWidth; }
    QRectF viewRangeX() const { return m_current.viewRangeX; }
    bool selectionActive() const { return m_current.selectionActive; }
    QRectF selectedData() const;

    // The property writes: each pins its value against restored series.
    void setScalingModeX(int mode);
    void setTracking(bool tracking);
    void setTrackingWidth(double width);
    void setViewRangeX(const QRectF& range);

    Q_INVOKABLE void selectData(double x1, double x2);
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void zoomAll();
    Q_INVOKABLE void zoomToWidth(double dwidth);

    // The group's setters: store, announce, and apply to every synchronised
    // view but `except`.
    void setScalingModeX(int mode, ChartGroupView* except);
    void setTracking(bool tracking, ChartGroupView* except);
    void setTrackingWidth(double width, ChartGroupView* except);
    void setViewRange(const QRectF& range, ChartGroupView* except);
    void setSelection(double x1, double x2, bool active, ChartGroupView* except);

    // For the views.
    void attachView(ChartGroupView* view);
    void detachView(ChartGroupView* view);
    void restoreViewState(ChartGroupView* view);
    const QList<ChartGroupView*>& views() const { return m_views; }
    bool hasSavedState(const TelemetrySeries* series) const;
    ViewState savedState(const TelemetrySeries* series) const;

signals:
    void scalingModeXChanged();
    void trackingChanged();
    void trackingWidthChanged();
    void viewRangeXChanged();
    void selectionActiveChanged();
    void selectedDataChanged();

private:
    struct Guards {
        bool tracking = false;
        bool trackingWidth = false;
        bool selection = false;
        bool viewRange = false;
        bool synchronized = false;
        bool scalingModeX = false;
        bool rangeModeY0 = false;
        bool rangeMetric = false;
    };
    struct Pins {
        bool scalingModeX = false;
        bool tracking = false;
        bool trackingWidth = false;
        bool viewRangeX = false;
    };

    void announce(const ViewState& old);
    ViewState* stateOf(ChartGroupView* view);
    void applyScalingModeX(ChartGroupView* view, int mode);
    void applyViewRange(ChartGroupView* view, const QRectF& range);
    void applyTracking(ChartGroupView* view, bool tracking);
    void applyTrackingWidth(ChartGroupView* view, double width);
    void applySelection(ChartGroupView* view, double x1, double x2, bool active);
    void forEachFollower(ChartGroupView* except, const std::function<void(ChartGroupView*)>& apply);
    // The group takes the view a synchronised chart slid to while restored.
    void followSlidChart(ChartGroupView* view);

    void onRangeMetricChanged(ChartGroupView* view);
    void onRangeModeY0Changed(ChartGroupView* view);
    void onScalingModeXChanged(ChartGroupView* view);
    void onSelectionChanged(ChartGroupView* view);
    void onSynchronizedChanged(ChartGroupView* view);
    void onTrackingChanged(ChartGroupView* view);
    void onTrackingWidthChanged(ChartGroupView* view);
    void onViewRangeXChanged(ChartGroupView* view);

    Guards m_guards;
    QList<ChartGroupView*> m_views;
    ViewState m_current;
    // Keyed by identity only: an entry goes when its series is destroyed,
    // before the address can be handed to another series.
    QHash<const TelemetrySeries*, ViewState> m_saved;
    Pins m_pins;
};
