#pragma once

// The chart library's models join the QML module from here: the libraries
// below the application carry no QML module of their own.

#include "charts/BitfieldModel.h"
#include "charts/ChartAxis.h"
#include "charts/ChartGroup.h"
#include "charts/ChartGroupView.h"
#include "charts/ChartMetrics.h"
#include "charts/ChartModel.h"
#include "charts/ChartPlot.h"
#include "charts/FilteredSeriesList.h"
#include "charts/ParameterGroupModel.h"
#include "charts/ParameterLayoutModel.h"
#include "charts/TelemetryLists.h"
#include "charts/TelemetryParameterProxy.h"

#include <QObject>
#include <QtQml/qqml.h>

struct TelemetryParameterListForeign {
    Q_GADGET
    QML_FOREIGN(TelemetryParameterList)
    QML_NAMED_ELEMENT(TelemetryParameterList)
};

struct TelemetrySeriesListForeign {
    Q_GADGET
    QML_FOREIGN(TelemetrySeriesList)
    QML_NAMED_ELEMENT(TelemetrySeriesList)
};

struct ChartPlotForeign {
    Q_GADGET
    QML_FOREIGN(ChartPlot)
    QML_NAMED_ELEMENT(ChartPlot)
};

struct ChartMetricsForeign {
    Q_GADGET
    QML_FOREIGN(ChartMetrics)
    QML_NAMED_ELEMENT(ChartMetrics)
};

struct ChartMetricsCalculatorForeign {
    Q_GADGET
    QML_FOREIGN(ChartMetricsCalculator)
    QML_NAMED_ELEMENT(ChartMetricsCalculator)
    QML_UNCREATABLE("Cannot be created by QML")
};

struct ChartMetricsAverageForeign {
    Q_GADGET
    QML_FOREIGN(ChartMetricsAverage)
    QML_NAMED_ELEMENT(ChartMetricsAverage)
};

struct ChartMetricsStdDevForeign {
    Q_GADGET
    QML_FOREIGN(ChartMetricsStdDev)
    QML_NAMED_ELEMENT(ChartMetricsStdDev)
};

struct ChartMetricsSlopeForeign {
    Q_GADGET
    QML_FOREIGN(ChartMetricsSlope)
    QML_NAMED_ELEMENT(ChartMetricsSlope)
};

struct ChartMetricsMinForeign {
    Q_GADGET
    QML_FOREIGN(ChartMetricsMin)
    QML_NAMED_ELEMENT(ChartMetricsMin)
};

struct ChartMetricsMaxForeign {
    Q_GADGET
    QML_FOREIGN(ChartMetricsMax)
    QML_NAMED_ELEMENT(ChartMetricsMax)
};

struct ChartModelForeign {
    Q_GADGET
    QML_FOREIGN(ChartModel)
    QML_NAMED_ELEMENT(ChartModel)
};

struct ChartAxisForeign {
    Q_GADGET
    QML_FOREIGN(ChartAxis)
    QML_NAMED_ELEMENT(ChartAxis)
};

struct ChartGroupForeign {
    Q_GADGET
    QML_FOREIGN(ChartGroup)
    QML_NAMED_ELEMENT(ChartGroup)
};

struct ChartGroupViewForeign {
    Q_GADGET
    QML_FOREIGN(ChartGroupView)
    QML_NAMED_ELEMENT(ChartGroupView)
};

struct ParameterSelectorForeign {
    Q_GADGET
    QML_FOREIGN(ParameterSelector)
    QML_NAMED_ELEMENT(ParameterSelector)
};

struct TelemetryParameterProxyForeign {
    Q_GADGET
    QML_FOREIGN(TelemetryParameterProxy)
    QML_NAMED_ELEMENT(TelemetryParameterProxy)
};

struct BitfieldModelForeign {
    Q_GADGET
    QML_FOREIGN(BitfieldModel)
    QML_NAMED_ELEMENT(BitfieldModel)
};

struct FilteredSeriesListForeign {
    Q_GADGET
    QML_FOREIGN(FilteredSeriesList)
    QML_NAMED_ELEMENT(FilteredSeriesList)
};

struct ParameterLayoutModelForeign {
    Q_GADGET
    QML_FOREIGN(ParameterLayoutModel)
    QML_NAMED_ELEMENT(ParameterLayoutModel)
};

struct ParameterGroupModelForeign {
    Q_GADGET
    QML_FOREIGN(ParameterGroupModel)
    QML_NAMED_ELEMENT(ParameterGroupModel)
    QML_UNCREATABLE("Cannot be created by QML")
};
