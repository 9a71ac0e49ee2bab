#pragma once

// One time series of a telemetry: (x, y) points in strictly increasing x,
// x in seconds since the series' start date and y the raw value in the
// native unit, with what is needed to show and export it (display unit and
// its scale, formats, axis titles). A child of its telemetry, or without
// parent while it is a copy on its way to one or a script's plot.

#include "core/units/Unit.h"
#include "core/value/Value.h"
#include "qtvalue/QtValue.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

class QTextStream;
class Telemetry;
class TelemetryParameter;
Q_MOC_INCLUDE("session/Telemetry.h")
Q_MOC_INCLUDE("session/TelemetryParameter.h")

class TelemetrySeries : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id NOTIFY idChanged)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString units READ units NOTIFY unitsChanged)
    Q_PROPERTY(QString displayFormat READ displayFormat NOTIFY displayFormatChanged)
    Q_PROPERTY(QDateTime startDate READ startDate NOTIFY startDateChanged)
    Q_PROPERTY(QString axisTitleX READ axisTitleX WRITE setAxisTitleX NOTIFY axisTitleXChanged)
    Q_PROPERTY(QString axisTitleY READ axisTitleY WRITE setAxisTitleY NOTIFY axisTitleYChanged)
    Q_PROPERTY(double maxX READ maxX NOTIFY maxXChanged)
    Q_PROPERTY(double minX READ minX NOTIFY minXChanged)
    Q_PROPERTY(Telemetry* telemetry READ telemetry CONSTANT)
    Q_PROPERTY(TelemetryParameter* parameter READ parameter CONSTANT)

public:
    // Value type 4 (number with unit) when units is present, else 3; the
    // display unit is the native one, the start date now. The points are
    // taken as given: the caller keeps x increasing. Emits nothing.
    TelemetrySeries(QObject* parent, int id, const QString& name, const kest::Unit& units,
                    const QList<QPointF>& points = {});
    // Every field; the points are shared until one side changes. No parent.
    TelemetrySeries(const TelemetrySeries& other);

    int id() const { return m_id; }
    void setId(int id);
    QString name() const { return m_name; }
    int valueType() const { return m_valueType; }
    // Only 1 (boolean), 3 (number) and 4 (number with unit); others ignored.
    void setValueType(int valueType);

    // The display unit's text; empty when no display unit is present.
    QString units() const;
    // The native unit's text; empty when no native unit is present.
    QString nativeUnits() const;
    QString displayUnitsText() const { return units(); }
    QString nativeUnitsText() const { return nativeUnits(); }
    const kest::Unit& nativeUnit() const { return m_nativeUnits; }
    const kest::Unit& displayUnit() const { return m_displayUnits; }
    // One native unit expressed in the display unit.
    double scale() const { return m_scale; }
    // Only a unit compatible with the current display unit and unlike it is
    // taken; the y axis title becomes its text.
    void setDisplayUnits(const kest::Unit& units, bool notify);

    QString axisTitleX() const { return m_axisTitleX; }
    void setAxisTitleX(const QString& title);
    QString axisTitleY() const { return m_axisTitleY; }
    void setAxisTitleY(const QString& title);
    QDateTime startDate() const { return m_startDate; }
    void setStartDate(const QDateTime& date);
    QString displayFormat() const { return m_displayFormat; }
    // Also derives the format values are written to files with: the display
    // format without its unit, "%g.15" for every floating-point or empty
    // format and "%i" for a boolean one.
    void setDisplayFormat(const QString& format);
    const kest::Value& exportFormat() const { return m_exportFormat; }

    const QList<QPointF>& points() const { return m_points; }
    // x of the first and of the last point; 0 when empty.
    double minX() const;
    double maxX() const;
    // The parent when it is a telemetry.
    Telemetry* telemetry() const;
    // The telemetry's parameter of this name when it links to this series;
    // null for a series without telemetry or without a real start date.
    TelemetryParameter* parameter() const;

    // Index of the first point in lo..hi whose x is not below x; hi + 1 when
    // all of them are, 0 when hi < lo. lo..hi must lie within the points.
    int lowerBound(double x, int lo, int hi) const;
    // The value in effect at x: the last sample at or before x, the first
    // one before all of them, 0 when empty; typed by the value type.
    kest::Value valueAt(double x) const;
    // A new series without parent holding the window [from, to] moved by
    // offset, with the values in effect at both ends of the window.
    TelemetrySeries* copyRange(int id, const QString& name, double from, double to, double offset) const;
    // value by the export format, as UTF-8.
    void writeValueText(double value, QTextStream* stream) const;

public slots:
    // A sample: dropped unless its x is finite and after the last point; a
    // run of equal values keeps only its first and its latest point. The
    // first sample refused for a non-finite x is logged as a warning.
    void appendPoint(const QPointF& point);
    // A batch, each point dropped unless its x is finite and after the last
    // one; no folding.
    void appendPoints(const QList<QPointF>& points);
    // A sample of a parameter: y is the value as a number, 0 for others.
    void appendSample(double x, const QtValue& value);

signals:
    void idChanged();
    void axisTitleXChanged();
    void axisTitleYChanged();
    void displayFormatChanged();
    void maxXChanged();
    void minXChanged();
    void startDateChanged();
    void unitsChanged();
    void pointsAdded(int first, int last);
    void pointChanged(int index);

private:
    // The y title follows the units, or reads "On/Off", until one is set.
    void updateAxisTitleY();
    // Notes a sample refused for a NaN or infinite x: a warning, the first
    // time only.
    void refuseX();

    int m_id;
    QString m_name;
    QDateTime m_startDate;
    int m_valueType;
    kest::Unit m_nativeUnits;
    kest::Unit m_displayUnits;
    double m_scale = 1.0;
    QString m_displayFormat;
    kest::Value m_exportFormat;
    QList<QPointF> m_points;
    QString m_axisTitleX;
    QString m_axisTitleY;
    bool m_refusedX = false;
};

// The bracketed text of a unit ("[mV]"); empty for the empty unit.
QString unitText(const kest::Unit& unit);
// One unit of from expressed in to: 1 when from is empty or the two do not
// match.
double unitScale(const kest::Unit& from, const kest::Unit& to);
