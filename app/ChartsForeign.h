#pragma once

// The chart library's models join the QML module from here: the libraries
// below the application carry no QML module of their own.

#include "charts/TelemetryLists.h"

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
