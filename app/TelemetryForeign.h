#pragma once

// The telemetry types join the QML module from here: the session library
// below the application carries no QML module of its own. QML reads the
// telemetry a session hands out, its parameters and series, never creates
// them.

#include "session/Telemetry.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"

#include <QObject>
#include <QtQml/qqml.h>

struct TelemetryForeign {
    Q_GADGET
    QML_FOREIGN(Telemetry)
    QML_NAMED_ELEMENT(Telemetry)
    QML_UNCREATABLE("Cannot be created by QML")
};

struct TelemetryParameterForeign {
    Q_GADGET
    QML_FOREIGN(TelemetryParameter)
    QML_NAMED_ELEMENT(TelemetryParameter)
    QML_UNCREATABLE("Cannot be created by QML")
};

struct TelemetrySeriesForeign {
    Q_GADGET
    QML_FOREIGN(TelemetrySeries)
    QML_NAMED_ELEMENT(TelemetrySeries)
    QML_UNCREATABLE("Cannot be created by QML")
};
