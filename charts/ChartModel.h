/*
 * Exposes one chart to QML as a Qt list model with one custom role, kAxisRole, while ChartAxis
 * objects declared inside it in QML are appended to its axes list by default. Each X setting is a
 * notifying property, so QML bindings follow changes made by the pan, zoom and selection calls as
 * well as by direct writes. The scaling modes are plain integers, also offered as constant
 * properties so that QML can name them. Program code reads the X transform, the data range and the
 * selection ends through plain getters, and places the view with updateAxisX.
 */
#pragma once

// The model of one chart: it takes a ChartView item, finds the chart behind
// it and owns that chart's X axis, and holds the Y axes (ChartAxis), whose
// plots draw the series. Everything that concerns X lives here: the view and
// its limits, following live data at the right edge, the display units
// given to the plots as a transform (axis value = x * scale + offset), the
// X tick layout, one selection in data units, and the pan and zoom steps of
// the interaction layer. X values are data units: for telemetry, seconds
// since the series' start date. GUI thread only.

#include "charts/DataRange.h"

#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QQmlListProperty>
#include <QRectF>

#include <algorithm>

class ChartAxis;
class QAbstractAxis;
class QChart;
class TelemetrySeries;
// The header only forward-declares ChartAxis, but moc-generated code for the
// QQmlListProperty<ChartAxis> property needs the full type, so this pulls the include into the moc
// output alone.
Q_MOC_INCLUDE("charts/ChartAxis.h")

class ChartModel : public QAbstractListModel
{
    Q_OBJECT
    Q_CLASSINFO("DefaultProperty", "axes")
    Q_CLASSINFO("QML.ListPropertyAssignBehavior", "Append")
    Q_PROPERTY(QObject* chart READ chartItem WRITE setChart NOTIFY chartChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(QFont axisLabelFont READ axisLabelFont WRITE setAxisLabelFont NOTIFY axisLabelFontChanged)
    Q_PROPERTY(QFont axisTitleFont READ axisTitleFont WRITE setAxisTitleFont NOTIFY axisTitleFontChanged)
    Q_PROPERTY(Qt::Alignment alignmentX READ alignmentX WRITE setAlignmentX NOTIFY alignmentXChanged)
    Q_PROPERTY(QColor gridColorX READ gridColorX WRITE setGridColorX NOTIFY gridColorXChanged)
    Q_PROPERTY(QColor minorGridColorX READ minorGridColorX WRITE setMinorGridColorX NOTIFY minorGridColorXChanged)
    Q_PROPERTY(QColor labelColorX READ labelColorX WRITE setLabelColorX NOTIFY labelColorXChanged)
    Q_PROPERTY(QColor lineColorX READ lineColorX WRITE setLineColorX NOTIFY lineColorXChanged)
    Q_PROPERTY(int scalingModeX READ scalingModeX WRITE setScalingModeX NOTIFY scalingModeXChanged)
    Q_PROPERTY(int tickCountX READ tickCountX WRITE setTickCountX NOTIFY tickCountXChanged)
    Q_PROPERTY(QString titleX READ titleX WRITE setTitleX NOTIFY titleXChanged)
    Q_PROPERTY(QString labelFormatX READ labelFormatX NOTIFY labelFormatXChanged)
    // The texts of the X axis's tick labels, first to last, as the chart
    // draws them: what a screen reader reads of the shown X range.
    Q_PROPERTY(QStringList labelsX READ labelsX NOTIFY labelsXChanged)
    Q_PROPERTY(bool visibleX READ visibleX WRITE setVisibleX NOTIFY visibleXChanged)
    Q_PROPERTY(QRectF dataRangeX READ dataRangeX NOTIFY dataRangeXChanged)
    Q_PROPERTY(QRectF viewBoundsX READ viewBoundsX WRITE setViewBoundsX NOTIFY viewBoundsXChanged)
    Q_PROPERTY(QRectF viewRangeX READ viewRangeX WRITE setViewRangeX NOTIFY viewRangeXChanged)
    Q_PROPERTY(double minViewX READ minViewX WRITE setMinViewX NOTIFY minViewXChanged)
    Q_PROPERTY(bool tracking READ tracking WRITE setTracking NOTIFY trackingChanged)
    Q_PROPERTY(double trackingWidth READ trackingWidth WRITE setTrackingWidth NOTIFY trackingWidthChanged)
    Q_PROPERTY(QRectF selectedAxisRange READ selectedAxisRange NOTIFY selectedAxisRangeChanged)
    Q_PROPERTY(QRectF selectedData READ selectedData NOTIFY selectedDataChanged)
    Q_PROPERTY(QRectF selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(bool selectionActive READ selectionActive NOTIFY selectionActiveChanged)
    Q_PROPERTY(int SCALE_X_NONE READ scaleXNone CONSTANT)
    Q_PROPERTY(int SCALE_X_MINUTES READ scaleXMinutes CONSTANT)
    Q_PROPERTY(int SCALE_X_HOURS READ scaleXHours CONSTANT)
    Q_PROPERTY(int SCALE_X_DAYS READ scaleXDays CONSTANT)
    Q_PROPERTY(int SCALE_X_MJD READ scaleXMjd CONSTANT)
    Q_PROPERTY(int SCALE_X_LOG READ scaleXLog CONSTANT)
    Q_PROPERTY(int SCALE_X_1K READ scaleX1k CONSTANT)
    Q_PROPERTY(int axisCount READ axisCount NOTIFY axisCountChanged)
    Q_PROPERTY(QQmlListProperty<ChartAxis> axes READ axisList NOTIFY axesChanged)

public:
    // Values of scalingModeX. QML cannot see static constexpr members, so each one is also
    // published through a CONSTANT property of the same name, backed by the scaleX… getters below.
    static constexpr int SCALE_X_NONE = 0;
    static constexpr int SCALE_X_MINUTES = 1;
    static constexpr int SCALE_X_HOURS = 2;
    static constexpr int SCALE_X_DAYS = 3;
    static constexpr int SCALE_X_MJD = 4;
    static constexpr int SCALE_X_LOG = 5;
    static constexpr int SCALE_X_1K = 6;
    // Custom roles start at Qt::UserRole so they cannot collide with the roles Qt itself defines.
    static constexpr int kAxisRole = Qt::UserRole; // 256

    explicit ChartModel(QObject* parent = nullptr);
    ~ChartModel() override;

    QObject* chartItem() const { return m_chartItem; }
    void setChart(QObject* item);
    QChart* chart() const;
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    // Emptiness follows the X data range, not axisCount: a chart that has axes but no data still
    // reports empty.
    bool empty() const { return m_dataRange.isEmpty(); }
    QFont axisLabelFont() const;
    void setAxisLabelFont(const QFont& font);
    QFont axisTitleFont() const;
    void setAxisTitleFont(const QFont& font);
    Qt::Alignment alignmentX() const { return m_alignmentX; }
    void setAlignmentX(Qt::Alignment alignment);
    QColor gridColorX() const;
    void setGridColorX(const QColor& color);
    QColor minorGridColorX() const;
    void setMinorGridColorX(const QColor& color);
    QColor labelColorX() const;
    void setLabelColorX(const QColor& color);
    QColor lineColorX() const;
    void setLineColorX(const QColor& color);
    int scalingModeX() const { return m_scalingModeX; }
    void setScalingModeX(int mode);
    int tickCountX() const { return m_tickCountX; }
    void setTickCountX(int count);
    QString titleX() const;
    void setTitleX(const QString& title);
    QString labelFormatX() const { return m_labelFormatX; }
    bool visibleX() const;
    void setVisibleX(bool visible);
    // Packs the one-dimensional range into a QRectF, with y fixed at 0 and height at 1 so the rect
    // is never null in QML; for example, data from 10 to 70 gives QRectF(10, 0, 60, 1).
    QRectF dataRangeX() const { return QRectF(m_dataRange.min, 0.0, m_dataRange.width, 1.0); }
    QRectF viewBoundsX() const { return m_viewBoundsX; }
    void setViewBoundsX(const QRectF& bounds);
    QRectF viewRangeX() const { return m_viewRangeX; }
    void setViewRangeX(const QRectF& range);
    double minViewX() const { return m_minViewX; }
    void setMinViewX(double width);
    bool tracking() const { return m_tracking; }
    void setTracking(bool tracking);
    double trackingWidth() const { return m_trackingWidth; }
    void setTrackingWidth(double width);
    QRectF selectedAxisRange() const;
    // The width is clamped at zero, so an unset or reversed pair yields an empty rect at m_x1
    // rather than a negative width; for example, m_x1 = 5 and m_x2 = 3 give QRectF(5, 0, 0, 1).
    QRectF selectedData() const { return QRectF(m_x1, 0.0, std::max(m_x2 - m_x1, 0.0), 1.0); }
    QRectF selection() const;
    bool selectionActive() const { return m_selectionActive; }
    int scaleXNone() const { return SCALE_X_NONE; }
    int scaleXMinutes() const { return SCALE_X_MINUTES; }
    int scaleXHours() const { return SCALE_X_HOURS; }
    int scaleXDays() const { return SCALE_X_DAYS; }
    int scaleXMjd() const { return SCALE_X_MJD; }
    int scaleXLog() const { return SCALE_X_LOG; }
    int scaleX1k() const { return SCALE_X_1K; }
    int axisCount() const { return int(m_axes.size()); }
    QQmlListProperty<ChartAxis> axisList();

    Q_INVOKABLE void addAxis(ChartAxis* axis);
    Q_INVOKABLE ChartAxis* createAxis();
    Q_INVOKABLE ChartAxis* getAxis(int index) const;
    Q_INVOKABLE bool removeAxis(ChartAxis* axis);
    Q_INVOKABLE bool removeAxisAtIndex(int index);
    Q_INVOKABLE void panX(double vdist);
    Q_INVOKABLE void panToBeginning();
    Q_INVOKABLE void panToEnd();
    Q_INVOKABLE void zoomX(double factor, double vxFocus);
    // The same zoom with the focus fixed at 0.5, in the units vxFocus takes.
    Q_INVOKABLE void zoomX(double factor) { zoomX(factor, 0.5); }
    Q_INVOKABLE void zoomToWidth(double dwidth);
    Q_INVOKABLE void zoomAll();
    Q_INVOKABLE void select(double vx1, double vx2);
    Q_INVOKABLE void selectData(double x1, double x2);
    Q_INVOKABLE void clearSelection();

    // For callers inside the program: lays the view exactly where asked,
    // without the clamping, widening and tracking rules of setViewRangeX.
    void updateAxisX(double start, double width);
    // The X transform the plots draw with.
    double divisor() const { return m_divisor; }
    double offset() const { return m_offset; }
    double scale() const { return m_scale; }
    QAbstractAxis* axisX() const;
    QStringList labelsX() const { return m_labelsX; }
    DataRange dataRange() const { return m_dataRange; }
    // The selection's ends in data units.
    double selectionStart() const { return m_x1; }
    double selectionEnd() const { return m_x2; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void chartChanged();
    void titleChanged();
    void emptyChanged();
    void axisLabelFontChanged();
    void axisTitleFontChanged();
    void alignmentXChanged();
    void gridColorXChanged();
    void minorGridColorXChanged();
    void labelColorXChanged();
    void lineColorXChanged();
    void scalingModeXChanged();
    void tickCountXChanged();
    void titleXChanged();
    void labelFormatXChanged();
    void labelsXChanged();
    void visibleXChanged();
    void dataRangeXChanged();
    void viewBoundsXChanged();
    void viewRangeXChanged();
    void minViewXChanged();
    void trackingChanged();
    void trackingWidthChanged();
    void selectedAxisRangeChanged();
    void selectedDataChanged();
    void selectionChanged();
    void selectionActiveChanged();
    void axisCountChanged();
    void axesChanged();
    void transformXChanged();
    void axisXChanged();
    void rangeModeY0Changed();

private:
    // Callbacks for the QQmlListProperty that axisList returns; QML calls them to append, count,
    // index, clear, replace and drop items. Together with the DefaultProperty and Append class
    // info, appendAxis is the path by which ChartAxis children declared in QML reach the model.
    static void appendAxis(QQmlListProperty<ChartAxis>* list, ChartAxis* axis);
    static qsizetype countAxes(QQmlListProperty<ChartAxis>* list);
    static ChartAxis* axisAt(QQmlListProperty<ChartAxis>* list, qsizetype index);
    static void clearAxes(QQmlListProperty<ChartAxis>* list);
    static void replaceAxis(QQmlListProperty<ChartAxis>* list, qsizetype index, ChartAxis* axis);
    static void removeLastAxis(QQmlListProperty<ChartAxis>* list);

    void onChartDestroyed();
    void setUpAxis(ChartAxis* axis, bool first);
    void retireAxis(ChartAxis* axis);
    void takeOriginsOf(const ChartAxis* axis);
    void takeOrigin(const TelemetrySeries* series);
    void updateDataRangeX();
    void applyTracking();
    QAbstractAxis* createAxisX(bool log) const;
    void putAxisXInPlace(QAbstractAxis* axis);
    void setTrackingWidthReset();
    void relabelX();

    double minimumX() const;
    double maximumX() const;
    double fullMinimumX() const;
    double fullMaximumX() const;
    // A default-constructed QRectF has width 0, so bounds count as unset until setViewBoundsX
    // stores a positive width.
    bool boundsSet() const { return m_viewBoundsX.width() > 0; }
    // Right edge of the current view in data units: x + width.
    double viewRight() const { return m_viewRangeX.x() + m_viewRangeX.width(); }
    void setSelection(double x1, double x2);

    // QPointer reads null once the QML item or the chart is destroyed elsewhere, so these members
    // never hold a dangling address.
    QPointer<QObject> m_chartItem;
    QPointer<QChart> m_chart;
    QString m_title;
    QList<ChartAxis*> m_axes;
    // Guarded the same way, because the X axis object can be destroyed outside this class.
    QPointer<QAbstractAxis> m_axisX;
    QStringList m_labelsX;
    Qt::Alignment m_alignmentX = Qt::AlignBottom;
    int m_scalingModeX = SCALE_X_NONE;
    // These defaults form the identity transform, x * 1 + 0, which is also the case in which
    // ChartPlot::applyTransformX hands the kept points over without mapping them.
    double m_divisor = 1.0;
    double m_offset = 0.0;
    double m_scale = 1.0;
    double m_mjdOrigin = 0.0;
    int m_tickCountX = 10;
    QString m_labelFormatX;
    double m_minViewX = 1.0;
    bool m_tracking = false;
    double m_trackingWidth = -1.0;
    // Both ends start at 0, so selectedData begins as an empty rect at 0 and selectionActive
    // starts false.
    double m_x1 = 0.0;
    double m_x2 = 0.0;
    bool m_selectionActive = false;
    // Both rects start null; viewBoundsX stays in the unset state that boundsSet checks for until
    // a positive width arrives.
    QRectF m_viewRangeX;
    QRectF m_viewBoundsX;
    DataRange m_dataRange;
};
