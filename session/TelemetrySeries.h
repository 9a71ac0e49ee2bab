#pragma once

// One time series of a telemetry: (x, y) points sorted by x, x in seconds
// since the series' start date and y the raw value in the native unit, with
// what is needed to show it (display unit and its scale, format, axis
// titles). A child of its telemetry, or without parent while it is a copy
// on its way to one.

#include "core/units/Unit.h"
#include "core/value/Value.h"
#include "qtvalue/QtValue.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

class TelemetrySeries : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id NOTIFY idChanged)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(int valueType READ valueType NOTIFY valueTypeChanged)
    Q_PROPERTY(QString units READ displayUnitsText NOTIFY unitsChanged)
    Q_PROPERTY(QString nativeUnits READ nativeUnitsText CONSTANT)
    Q_PROPERTY(QString axisTitleX READ axisTitleX WRITE setAxisTitleX NOTIFY axisTitleXChanged)
    Q_PROPERTY(QString axisTitleY READ axisTitleY WRITE setAxisTitleY NOTIFY axisTitleYChanged)
    Q_PROPERTY(QDateTime startDate READ startDate WRITE setStartDate NOTIFY startDateChanged)
    Q_PROPERTY(QString displayFormat READ displayFormat WRITE setDisplayFormat NOTIFY displayFormatChanged)

public:
    // Value type 4 (number with unit) when units is not empty, else 3; the
    // display unit is the native one, the start date now.
    TelemetrySeries(QObject* parent, int id, const QString& name, const kest::Unit& units,
                    const QList<QPointF>& points = {});
    // Every field and every point; no parent.
    TelemetrySeries(const TelemetrySeries& other);

    int id() const { return m_id; }
    // Set once, by the telemetry that adopts a series made without an id.
    void setId(int id);
    QString name() const { return m_name; }
    int valueType() const { return m_valueType; }
    // Only 1 (boolean), 3 (number) and 4 (number with unit); others ignored.
    void setValueType(int valueType);

    const kest::Unit& nativeUnits() const { return m_nativeUnits; }
    const kest::Unit& displayUnits() const { return m_displayUnits; }
    QString nativeUnitsText() const;
    QString displayUnitsText() const;
    // One native unit expressed in the display unit.
    double scale() const { return m_scale; }
    // Only a unit compatible with the native one and unlike the current
    // display unit is taken; the y axis title becomes its text.
    void setDisplayUnits(const kest::Unit& units, bool notify);

    QString axisTitleX() const { return m_axisTitleX; }
    void setAxisTitleX(const QString& title);
    QString axisTitleY() const { return m_axisTitleY; }
    void setAxisTitleY(const QString& title);
    QDateTime startDate() const { return m_startDate; }
    void setStartDate(const QDateTime& date);
    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString& format);

    const QList<QPointF>& points() const { return m_points; }
    // x of the first and of the last point; 0 when empty.
    double minX() const;
    double maxX() const;
    // The value in effect at x: the y of the last point at or before x (the
    // first point before all of them, 0 when empty), typed by the series.
    kest::Value valueAt(double x) const;
    // A new series without parent holding the points from x1 to x2 moved by
    // shift, with the values in effect at both ends.
    TelemetrySeries* copyRange(int id, const QString& name, double x1, double x2, double shift) const;

public slots:
    // A sample at x: dropped unless after the last point; a run of equal
    // values keeps only its first and its latest point.
    void appendSample(double x, const QtValue& value);

signals:
    void idChanged();
    void valueTypeChanged();
    void unitsChanged();
    void axisTitleXChanged();
    void axisTitleYChanged();
    void startDateChanged();
    void displayFormatChanged();
    void pointChanged(int index);
    void pointsAdded(int first, int last);
    void maxXChanged();

private:
    int m_id;
    QString m_name;
    int m_valueType;
    kest::Unit m_nativeUnits;
    kest::Unit m_displayUnits;
    double m_scale = 1.0;
    QString m_displayFormat = QStringLiteral("%g.15");
    QString m_axisTitleX;
    QString m_axisTitleY;
    QDateTime m_startDate;
    QList<QPointF> m_points;
};

// The bracketed text of a unit ("[mV]"); empty for the empty unit.
QString unitText(const kest::Unit& unit);
// One unit of from expressed in to: 1 when from is empty or the two do not
// match.
double unitScale(const kest::Unit& from, const kest::Unit& to);
