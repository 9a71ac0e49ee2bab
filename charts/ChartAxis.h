#pragma once

// One Y axis of a chart with the plots drawn against it. The axis relays the
// chart model's view, X transform, X axis and chart to its plots, forms the
// union of their X extents for the model and the union of their Y ranges, on
// which it lays its own axis with 1-2-5 ticks. In the logarithmic range mode
// the value axis is swapped for a base-10 log axis. GUI thread only.

#include "charts/DataRange.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QQmlListProperty>
#include <QRectF>

class ChartModel;
class ChartPlot;
class QAbstractAxis;
class QChart;
class TelemetrySeries;
Q_MOC_INCLUDE("charts/ChartPlot.h")
Q_MOC_INCLUDE("session/TelemetrySeries.h")

class ChartAxis : public QAbstractListModel
{
    Q_OBJECT
    Q_CLASSINFO("DefaultProperty", "plots")
    Q_CLASSINFO("QML.ListPropertyAssignBehavior", "Append")
    Q_PROPERTY(Qt::Alignment alignmentY READ alignmentY WRITE setAlignmentY NOTIFY alignmentYChanged)
    Q_PROPERTY(QColor gridColorY READ gridColorY WRITE setGridColorY NOTIFY gridColorYChanged)
    Q_PROPERTY(QColor minorGridColorY READ minorGridColorY WRITE setMinorGridColorY NOTIFY minorGridColorYChanged)
    Q_PROPERTY(QColor labelColorY READ labelColorY WRITE setLabelColorY NOTIFY labelColorYChanged)
    Q_PROPERTY(QColor lineColorY READ lineColorY WRITE setLineColorY NOTIFY lineColorYChanged)
    Q_PROPERTY(QString labelFormatY READ labelFormatY WRITE setLabelFormatY NOTIFY labelFormatYChanged)
    Q_PROPERTY(QStringList labelsY READ labelsY NOTIFY labelsYChanged)
    Q_PROPERTY(int rangeModeY READ rangeModeY WRITE setRangeModeY NOTIFY rangeModeYChanged)
    Q_PROPERTY(int tickCountY READ tickCountY WRITE setTickCountY NOTIFY tickCountYChanged)
    Q_PROPERTY(QString titleY READ titleY WRITE setTitleY NOTIFY titleYChanged)
    Q_PROPERTY(QRectF viewRangeY READ viewRangeY NOTIFY viewRangeYChanged)
    Q_PROPERTY(int RANGE_Y_ALL READ rangeYAll CONSTANT)
    Q_PROPERTY(int RANGE_Y_ALL_PLUS READ rangeYAllPlus CONSTANT)
    Q_PROPERTY(int RANGE_Y_6SIGMA READ rangeY6Sigma CONSTANT)
    Q_PROPERTY(int RANGE_Y_3SIGMA READ rangeY3Sigma CONSTANT)
    Q_PROPERTY(int RANGE_Y_1SIGMA READ rangeY1Sigma CONSTANT)
    Q_PROPERTY(int RANGE_Y_LOG READ rangeYLog CONSTANT)
    Q_PROPERTY(int plotCount READ plotCount NOTIFY plotCountChanged)
    Q_PROPERTY(QQmlListProperty<ChartPlot> plots READ plotList NOTIFY plotsChanged)

public:
    static constexpr int kPlotRole = Qt::UserRole; // 256

    explicit ChartAxis(QObject* parent = nullptr);
    ~ChartAxis() override;

    Qt::Alignment alignmentY() const { return m_alignmentY; }
    void setAlignmentY(Qt::Alignment alignment);
    QColor gridColorY() const;
    void setGridColorY(const QColor& color);
    QColor minorGridColorY() const;
    void setMinorGridColorY(const QColor& color);
    QColor labelColorY() const;
    void setLabelColorY(const QColor& color);
    QColor lineColorY() const;
    void setLineColorY(const QColor& color);
    QString labelFormatY() const { return m_labelFormatY; }
    void setLabelFormatY(const QString& format);
    // The texts of the Y tick labels as drawn, bottom to top.
    QStringList labelsY() const { return m_labelsY; }
    int rangeModeY() const { return m_rangeModeY; }
    void setRangeModeY(int mode);
    int tickCountY() const { return m_tickCountY; }
    void setTickCountY(int count);
    QString titleY() const;
    void setTitleY(const QString& title);
    QRectF viewRangeY() const { return QRectF(0.0, m_rangeY.min, 1.0, m_rangeY.width); }
    int rangeYAll() const { return RANGE_Y_ALL; }
    int rangeYAllPlus() const { return RANGE_Y_ALL_PLUS; }
    int rangeY6Sigma() const { return RANGE_Y_6SIGMA; }
    int rangeY3Sigma() const { return RANGE_Y_3SIGMA; }
    int rangeY1Sigma() const { return RANGE_Y_1SIGMA; }
    int rangeYLog() const { return RANGE_Y_LOG; }
    int plotCount() const { return int(m_plots.size()); }
    QQmlListProperty<ChartPlot> plotList();

    Q_INVOKABLE bool addPlot(ChartPlot* plot);
    Q_INVOKABLE ChartPlot* createPlot(TelemetrySeries* data);
    Q_INVOKABLE ChartPlot* createPlot() { return createPlot(nullptr); }
    Q_INVOKABLE ChartPlot* getPlot(int index) const;
    Q_INVOKABLE bool removePlot(ChartPlot* plot);
    Q_INVOKABLE bool removePlotAtIndex(int index);

    // For the chart model that holds the axis.
    void attach(ChartModel* model);
    // Leaves the model and takes the axis and the plots out of its chart.
    void detach();
    DataRange dataRangeX() const { return m_dataRangeX; }
    const QList<ChartPlot*>& plots() const { return m_plots; }
    QAbstractAxis* axisY() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void alignmentYChanged();
    void gridColorYChanged();
    void minorGridColorYChanged();
    void labelColorYChanged();
    void lineColorYChanged();
    void labelFormatYChanged();
    void labelsYChanged();
    void rangeModeYChanged();
    void tickCountYChanged();
    void titleYChanged();
    void viewRangeYChanged();
    void plotCountChanged();
    void plotsChanged();
    void dataRangeXChanged();
    void seriesDataAdded(TelemetrySeries* data);

private:
    static void appendPlot(QQmlListProperty<ChartPlot>* list, ChartPlot* plot);
    static qsizetype countPlots(QQmlListProperty<ChartPlot>* list);
    static ChartPlot* plotAt(QQmlListProperty<ChartPlot>* list, qsizetype index);
    static void clearPlots(QQmlListProperty<ChartPlot>* list);
    static void replacePlot(QQmlListProperty<ChartPlot>* list, qsizetype index, ChartPlot* plot);
    static void removeLastPlot(QQmlListProperty<ChartPlot>* list);

    void setUpPlot(ChartPlot* plot);
    void retirePlot(ChartPlot* plot);
    QChart* shownOn() const;
    void addToChart();
    void leaveChart();
    void onChartDestroyed();
    void addPlotToChart(ChartPlot* plot);
    void updateDataRangeX();
    void updateRangeY();
    DataRange plotsRangeY() const;
    // Lays the axis on the plots' range: an empty one gives 0..1, a narrow
    // one the smallest span, and integer labels whole numbers around it.
    void showRangeY(DataRange sum);
    // The range widened to whole numbers when the labels print integers.
    DataRange wholeNumberRange(const DataRange& range) const;
    void layAxis(double a, double b);
    void layTicks(double a, double b);
    void relabel();
    QString shownLabelFormat() const;
    QAbstractAxis* createAxisY(bool log);
    void putAxisInPlace(QAbstractAxis* axis);
    void relayViewRangeX();
    void relayTransformX();
    void relayAxisX();
    void copyFonts();

    QPointer<ChartModel> m_model;
    QPointer<QAbstractAxis> m_axisY;
    // The chart the axis was added to; it may outlive the model's hold on it.
    QPointer<QChart> m_chart;
    Qt::Alignment m_alignmentY = Qt::AlignLeft;
    int m_rangeModeY = RANGE_Y_ALL;
    int m_tickCountY = 10;
    DataRange m_dataRangeX;
    DataRange m_rangeY;
    QString m_labelFormatY = QStringLiteral("%.7g");
    QList<ChartPlot*> m_plots;
    bool m_suspended = false;
    // While the range, interval and anchor change together: the labels
    // follow once, at the end.
    bool m_layingAxis = false;
    QStringList m_labelsY;
};
