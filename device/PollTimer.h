#pragma once

// When a device family polls its device. The interval comes from the user's
// remembered choice for this device, else the device database, else 1000 ms,
// and is always kept between a minimum and a maximum that the device
// database sets per device type, firmware application and baud rate (100
// and 100000 ms when it says nothing; never below 10 ms). Interval and
// limits are mirrored into the session variables "connection.pollInterval",
// "connection.pollIntervalMin" and "connection.pollIntervalMax"; the user
// interface and scripts change the interval there and the timer follows at
// once. Every interval in force is remembered per device in the
// preferences.
//
// A member of its family's interface, living in the port's thread; changes
// of the interval variable from other threads arrive queued.

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QTimer>

class ValueTable;

class PollTimer : public QObject
{
    Q_OBJECT

public:
    explicit PollTimer(QSharedPointer<ValueTable> values, QObject* parent = nullptr);

    // Decides limits and interval for the device and starts polling. Does
    // nothing while the timer runs. serial may be empty; baud is 0 without
    // a serial line (TCP).
    void start(const QString& deviceType, const QString& app, const QString& serial, int baud);
    // The line's baud rate changed: the database's limits for the new rate
    // apply (a maximum only ever goes down) from the next expiry on.
    void setBaud(int baud);
    // Sets the maximum (never below the minimum), lowering the interval to
    // it when above; the timer follows at its next expiry.
    void setMaxInterval(int ms);
    // Stops polling for good: a stopped timer neither fires nor follows the
    // interval variable.
    void stop();

    // The preference under which the interval is remembered: by serial
    // number when known, else by device type, with the baud rate for a
    // serial line.
    QString preferenceKey() const;
    // Remembers ms as this device's interval.
    void saveInterval(int ms);

    int interval() const { return m_interval; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int baud() const { return m_baud; }
    bool isActive() const { return m_timer.isActive(); }
    // The timer's current period: the interval, or the rest of a period
    // after the interval was changed mid-way.
    int period() const { return m_timer.interval(); }

signals:
    // Time to poll.
    void triggered();

private:
    void onExpired();
    void onVariableChanged(const QString& name);

    int clamp(int wanted) const;
    // The interval variable as an integer, the current interval when it is
    // not a number.
    int wantedFromVariable() const;
    void writeVariable(const char* name, int ms);
    // The database entry for the device's tags in its pack's segment; false
    // when there is none.
    bool lookup(const char* name, int fallback, int& out) const;

    QTimer m_timer;
    QString m_segment;
    QString m_deviceType;
    QString m_app;
    QString m_serial;
    int m_baud = 0;
    int m_interval = 1000;
    int m_minimum = 1000;
    int m_maximum = 1000;
    qint64 m_lastTrigger = 0; // ms since the epoch: the start of the running period
    QSharedPointer<ValueTable> m_values;
};
