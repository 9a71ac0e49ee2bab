#pragma once

// Shows a device value without knowing the device's parameters: a proxy
// holds a list of selectors (device type, application, parameter name or
// series, and a transform each), picks the parameter of its telemetry that
// the selectors match best, follows it, and hands out its value after the
// winning selector's mask, bit test and scale, or a default while there is
// no value. GUI thread only.

#include "session/Telemetry.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QString>
#include <QVariant>

class ParameterSelector : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString appName READ appName WRITE setAppName NOTIFY appNameChanged)
    Q_PROPERTY(QString deviceType READ deviceType WRITE setDeviceType NOTIFY deviceTypeChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(TelemetrySeries* timeSeries READ timeSeries WRITE setTimeSeries NOTIFY timeSeriesChanged)
    Q_PROPERTY(uint valueBitmask READ valueBitmask WRITE setValueBitmask NOTIFY valueBitmaskChanged)
    Q_PROPERTY(uint valueBitset READ valueBitset WRITE setValueBitset NOTIFY valueBitsetChanged)
    Q_PROPERTY(double valueScalar READ valueScalar WRITE setValueScalar NOTIFY valueScalarChanged)

public:
    explicit ParameterSelector(QObject* parent = nullptr);

    // Empty: any application.
    QString appName() const { return m_appName; }
    // Exact, or a wildcard pattern; empty: any type.
    QString deviceType() const { return m_deviceType; }
    // Compared ignoring case; unused while timeSeries is set.
    QString name() const { return m_name; }
    // Not owned.
    TelemetrySeries* timeSeries() const { return m_timeSeries; }
    // 0: no mask.
    uint valueBitmask() const { return m_valueBitmask; }
    // 0: no bit test.
    uint valueBitset() const { return m_valueBitset; }
    double valueScalar() const { return m_valueScalar; }

    // Each setter emits its own signal, then criteriaChanged, on a change.
    void setAppName(const QString& appName);
    void setDeviceType(const QString& deviceType);
    void setName(const QString& name);
    void setTimeSeries(TelemetrySeries* series);
    void setValueBitmask(uint mask);
    void setValueBitset(uint bits);
    // A NaN on either side always counts as a change.
    void setValueScalar(double scalar);

signals:
    void appNameChanged();
    void deviceTypeChanged();
    void nameChanged();
    void timeSeriesChanged();
    void valueBitmaskChanged();
    void valueBitsetChanged();
    void valueScalarChanged();
    void criteriaChanged();

private:
    QString m_appName;
    QString m_deviceType;
    QString m_name;
    TelemetrySeries* m_timeSeries = nullptr;
    uint m_valueBitmask = 0;
    uint m_valueBitset = 0;
    double m_valueScalar = 1.0;
};

class TelemetryParameterProxy : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("DefaultProperty", "selectors")
    Q_PROPERTY(Telemetry* telemetry READ telemetry WRITE setTelemetry NOTIFY telemetryChanged)
    Q_PROPERTY(TelemetryParameter* parameter READ parameter NOTIFY parameterChanged)
    Q_PROPERTY(TelemetrySeries* timeSeries READ timeSeries NOTIFY timeSeriesChanged)
    Q_PROPERTY(QVariant currentValue READ currentValue NOTIFY currentValueChanged)
    Q_PROPERTY(QVariant valueDefault READ valueDefault WRITE setValueDefault NOTIFY valueDefaultChanged)
    Q_PROPERTY(QString valueFormatted READ valueFormatted NOTIFY currentValueChanged)
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY hasValueChanged)
    Q_PROPERTY(QQmlListProperty<ParameterSelector> selectors READ selectors CONSTANT)

public:
    explicit TelemetryParameterProxy(QObject* parent = nullptr);

    Telemetry* telemetry() const { return m_telemetry; }
    void setTelemetry(Telemetry* telemetry);
    TelemetryParameter* parameter() const { return m_parameter; }
    // The series linked to the chosen parameter, else null.
    TelemetrySeries* timeSeries() const;
    // The chosen selector's transform of the parameter's value, or a copy of
    // valueDefault while there is no value.
    QVariant currentValue() const;
    QVariant valueDefault() const { return m_valueDefault; }
    void setValueDefault(const QVariant& value);
    // The parameter's own formatted value, without any transform.
    QString valueFormatted() const;
    bool hasValue() const;
    // Editing the list does not select again by itself: reselect() does.
    QQmlListProperty<ParameterSelector> selectors();

public slots:
    // Chooses the best-scoring parameter afresh; ties keep the lower id.
    void reselect();

signals:
    void telemetryChanged();
    void parameterChanged();
    void timeSeriesChanged();
    void currentValueChanged();
    void valueDefaultChanged();
    void hasValueChanged();

public:
    // How well the selectors match a parameter: 16 for its series or 8 for
    // its name, +4 for the exact device type or +2 for a matching pattern,
    // +1 for the application; the first of equal selectors wins.
    struct Score {
        int value = 0; // 0: no match
        ParameterSelector* selector = nullptr;
    };
    Score score(TelemetryParameter* parameter);

private:
    void select(TelemetryParameter* parameter);
    void onParameterAdded(int parameterId);
    void onParameterValueChanged();
    void onSelectorDestroyed();
    void dropTelemetry();
    // Emits currentValueChanged and notes the value it announced.
    void announceValue();
    void announceIfValueChanged();

    static void appendSelector(QQmlListProperty<ParameterSelector>* list, ParameterSelector* selector);
    static qsizetype selectorCount(QQmlListProperty<ParameterSelector>* list);
    static ParameterSelector* selectorAt(QQmlListProperty<ParameterSelector>* list, qsizetype index);
    static void clearSelectors(QQmlListProperty<ParameterSelector>* list);
    static void replaceSelector(QQmlListProperty<ParameterSelector>* list, qsizetype index,
                                ParameterSelector* selector);
    static void removeLastSelector(QQmlListProperty<ParameterSelector>* list);

    Telemetry* m_telemetry = nullptr;
    // Guarded: the parameters go with their telemetry, possibly before the
    // telemetry's destroyed signal reaches this proxy.
    QPointer<TelemetryParameter> m_parameter;
    QVariant m_valueDefault = 0.0;
    bool m_hasValue = false;
    // QML owns the selectors; one deleted while listed is skipped.
    QList<QPointer<ParameterSelector>> m_selectors;
    QPointer<ParameterSelector> m_chosen;
    int m_bestScore = 0;
    // The value the last currentValueChanged announced.
    QVariant m_announced;
};
