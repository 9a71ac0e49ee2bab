#pragma once

// The QML view of the device record of whatever a session shows: the
// connected device, or the device recorded in the session's telemetry.
// Pages, status items and the overview bind to its properties; the
// application follows addressChanged to refresh its address column.

#include "core/value/Value.h"

#include <QObject>
#include <QString>

class DevicePortController;
class QtValue;
class Session;

class DeviceInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString address READ address NOTIFY addressChanged)
    Q_PROPERTY(QString app READ app NOTIFY appChanged)
    Q_PROPERTY(QString authMode READ authMode NOTIFY authModeChanged)
    Q_PROPERTY(QString firmware READ firmware NOTIFY firmwareChanged)
    Q_PROPERTY(bool hasTimeSeries READ hasTimeSeries NOTIFY hasTimeSeriesChanged)
    Q_PROPERTY(QString hwRev READ hwRev NOTIFY hwRevChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString part READ part NOTIFY partChanged)
    Q_PROPERTY(QString platform READ platform NOTIFY platformChanged)
    Q_PROPERTY(QString serial READ serial NOTIFY serialChanged)
    Q_PROPERTY(QString type READ type NOTIFY typeChanged)
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)

public:
    // session: the parent and owner; its port controller exists already.
    // While the port is connected the view shows the port's device (and the
    // connection details as its address once they change); otherwise the
    // device of the session's telemetry.
    explicit DeviceInfo(Session* session);

    QString address() const { return m_address; }
    QString app() const { return m_app; }
    QString authMode() const { return m_authMode; }
    QString firmware() const { return m_firmware; } // the record's "swRev"
    bool hasTimeSeries() const { return m_hasTimeSeries; }
    QString hwRev() const { return m_hwRev; }
    QString name() const { return m_name; }
    QString part() const { return m_part; }
    QString platform() const { return m_platform; }
    QString serial() const { return m_serial; }
    QString type() const { return m_type; }
    // True while the last record was a map with at least one entry.
    bool available() const { return m_available; }
    // A deep copy of the last device record; an empty map when it was none.
    kest::Value record() const { return m_record.clone(); }

    // Takes a new address and device record. A text property takes its
    // record entry when that is a string, else the empty text; a record that
    // is no map empties them all. Then emits, each only when its value
    // changed and in this order: availableChanged, addressChanged,
    // appChanged, authModeChanged, hasTimeSeriesChanged, hwRevChanged,
    // nameChanged, partChanged, platformChanged, serialChanged,
    // firmwareChanged, typeChanged; last anyInfoChanged when anything but
    // available changed.
    void update(const QString& address, const kest::Value& record);

signals:
    void addressChanged();
    void appChanged();
    void authModeChanged();
    void firmwareChanged();
    void hasTimeSeriesChanged();
    void hwRevChanged();
    void nameChanged();
    void partChanged();
    void platformChanged();
    void serialChanged();
    void typeChanged();
    void anyInfoChanged();
    void availableChanged();

private:
    void onTelemetryChanged();
    void onConnected();
    void onDisconnected();
    void onConnectionDetails();
    void onDeviceRecord(const QtValue& info);
    // The session's telemetry's device, or nothing without one.
    void showTelemetry();

    Session* m_session;
    // The session's, made before this view.
    DevicePortController* m_controller;
    QString m_address;
    QString m_app;
    QString m_authMode;
    bool m_hasTimeSeries = false;
    QString m_hwRev;
    QString m_name;
    QString m_part;
    QString m_platform;
    QString m_serial;
    QString m_firmware;
    QString m_type;
    bool m_available = false;
    kest::Value m_record = kest::Value::makeMap();
};
