#pragma once

// A session's telemetry: one capture of a device's telemetry, or the content
// of one opened telemetry file. It holds the device record, the named
// parameters and the time series of those sampled over time. A live one
// follows its device port's poll results and samples its parameters on a
// grid of half the poll interval until the port disconnects or the capture
// is stopped. GUI thread only; the file side works on clones.

#include "core/units/Unit.h"
#include "core/value/Value.h"
#include "device/ValueTable.h"
#include "qtvalue/QtValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class DevicePort;
class TelemetryParameter;
class TelemetrySeries;

class Telemetry : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString organization READ organization CONSTANT)
    Q_PROPERTY(QString path READ path NOTIFY pathChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY notesChanged)
    Q_PROPERTY(QDateTime startTime READ startTimeLocal NOTIFY startTimeChanged)
    Q_PROPERTY(double captureLength READ captureLength NOTIFY captureLengthChanged)
    Q_PROPERTY(bool capturing READ capturing NOTIFY capturingChanged)
    Q_PROPERTY(QDateTime lastUpdate READ lastUpdate NOTIFY lastUpdateChanged)

public:
    // The live telemetry of a connected port, or null when the port's device
    // record is not a map. It asks the port for a first poll at once.
    static Telemetry* createFromPort(QSharedPointer<ValueTable> vars, DevicePort* port);

    // An empty telemetry that does not capture, with a blank device record.
    Telemetry();
    // For the meta-type system only: the header fields, no parameters, no
    // series, no path, not capturing.
    Telemetry(const Telemetry& other);
    ~Telemetry() override;

    // A deep copy without parent and without connections, not capturing;
    // every parameter of it is read-only.
    Telemetry* clone() const;

    QString address() const { return m_address; }
    void setAddress(const QString& address) { m_address = address; }
    // A deep copy of the device record.
    kest::Value deviceInfo() const { return m_deviceInfo.clone(); }
    // Keeps a deep copy; no signal (for a telemetry being built).
    void setDeviceInfo(const kest::Value& info) { m_deviceInfo = info.clone(); }
    QString organization() const { return m_organization; }
    void setOrganization(const QString& organization) { m_organization = organization; }

    // The telemetry file the data came from or goes to; empty for a capture
    // not saved yet.
    QString path() const { return m_path; }
    // Stored and announced only when it names another file than the stored
    // one, by the file system's rule for letter case.
    void setPath(const QString& path);
    QString notes() const { return m_notes; }
    void setNotes(const QString& notes);
    QDateTime startTime() const { return m_startTime; }
    QDateTime startTimeLocal() const { return m_startTime.toLocalTime(); }
    void setStartTime(const QDateTime& time);
    double captureLength() const;
    bool capturing() const { return m_capturing; }
    QDateTime lastUpdate() const { return m_lastUpdate; }
    qint64 sampleCount() const { return m_sampleCount; }
    // The last grid point sampled; captureLength counts from the start to it.
    QDateTime sampleMark() const { return m_sampleMark; }
    void setSampleMark(const QDateTime& mark) { m_sampleMark = mark; }
    int nextParameterId() const { return m_nextParameterId; }
    int nextSeriesId() const { return m_nextSeriesId; }

    TelemetryParameter* findParameter(int parameterId) const { return m_parameters.value(parameterId); }
    TelemetryParameter* findParameterByName(const QByteArray& name) const { return m_parametersByName.value(name); }
    TelemetrySeries* findSeries(int seriesId) const { return m_series.value(seriesId); }
    TelemetrySeries* findSeriesByName(const QString& name) const { return m_seriesByName.value(name); }
    QList<int> parameterIds() const { return m_parameters.keys(); }
    QList<int> seriesIds() const { return m_series.keys(); }

    // parameterId 0 takes the next free id; 0 when the asked id is taken.
    int addParameter(int parameterId, const QByteArray& name, int valueType, bool readonly, double scale,
                     const kest::Unit& units, const QString& displayFormat);
    // Adopts a ready series (an id of 0 takes the next one); 0 when its id
    // is taken, and the series is not adopted then.
    int insertSeries(TelemetrySeries* series);
    // The series of a parameter that has none yet; 0 when the parameter is
    // missing or has one, or the asked id is taken.
    int addSeries(int parameterId, int seriesId, const kest::Unit& units, const QList<QPointF>& points);
    // A read-only copy of a parameter of another telemetry that keeps
    // following it, with the history of its series over this telemetry's
    // span. name: a letter, then letters, digits and "_"; empty keeps the
    // source's name. A taken name gets the suffix _1, _2 ... _1000.
    bool addLinkedParameter(TelemetryParameter* source, const QByteArray& name);

    // Turns the file name of path (without its last suffix) from a mask into
    // a file name that is valid on Windows: the first "%d", "{sn}" ... of
    // each key is filled from the start time, the device record and the
    // address, characters Windows refuses are dropped or replaced, reserved
    // device names avoided, and an empty name becomes "Untitled " with the
    // date and time. The folder (with slashes) and the suffix stay.
    QString makeFileName(const QString& path) const;

public slots:
    // A poll result of the port (queued from the port's thread).
    void onPollResult(const QDateTime& timestamp, const QStringList& names, const QList<QtValue>& values);
    // A new device record; anything but a map is ignored.
    void onDeviceInfoChanged(const QtValue& info);
    // Ends the capture for good; nothing when it has ended.
    void stopCapture();
    // Shows the values of a stopped capture at x seconds.
    void setSeriesHistoricX(double x);

signals:
    void pathChanged();
    void notesChanged();
    void startTimeChanged();
    void captureLengthChanged();
    void capturingChanged();
    void lastUpdateChanged();
    void captureStopped();
    void deviceInfoChanged(QtValue deviceInfo);
    void parameterAdded(int paramId);
    // A sample is due at x = seconds since the start time; the parameters
    // sample inside this signal.
    void sampleIntervalElapsed(double seconds);
    // Right after sampleIntervalElapsed, once every parameter, linked ones
    // included, has sampled.
    void samplesTaken(double seconds);
    void seriesAdded(int seriesId);

private:
    void enterSeries(TelemetrySeries* series);
    // The poll interval in milliseconds for the grid: the last positive one
    // when the variable reads 0 or less.
    int pollInterval();

    QSharedPointer<ValueTable> m_vars;
    QPointer<DevicePort> m_port;
    QString m_address;
    kest::Value m_deviceInfo;
    QString m_organization;
    QDateTime m_startTime;
    QString m_path;
    QString m_notes;
    bool m_capturing = false;
    qint64 m_sampleCount = 0;
    QDateTime m_sampleMark;
    QDateTime m_lastUpdate;
    int m_nextSeriesId = 1;
    QMap<int, TelemetrySeries*> m_series;
    QMap<QString, TelemetrySeries*> m_seriesByName;
    int m_nextParameterId = 1;
    QMap<int, TelemetryParameter*> m_parameters;
    QMap<QByteArray, TelemetryParameter*> m_parametersByName;
    int m_lastPollInterval = 1000;
};

// The display format of a parameter that names none: by value type, with the
// display unit's text after a number.
QString defaultDisplayFormat(int valueType, const kest::Unit& display);
