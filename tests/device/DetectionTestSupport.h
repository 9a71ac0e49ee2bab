#pragma once

// What the detection tests share: a creator table that notes every call,
// a serial connection that plays a real port on a simulator's pty, and the
// texts of line settings as the simulator reports them.

#include "device/DeviceCreators.h"
#include "device/DeviceDetector.h"
#include "device/DeviceInterface.h"
#include "device/SerialConnection.h"
#include "tests/support/QtPrinters.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <ostream>

class SimProcess;
class ValueTable;

// What a detection that starts with the backslash line or the framed
// identity request writes first, to end whatever the unit holds.
inline const QByteArray kClearLine = QByteArrayLiteral("\x18\r\n");
// The probes of the detection states, as the line carries them.
inline const QByteArray kStartProbe = QByteArrayLiteral("\\\r\n");
inline const QByteArray kT3Probe = QByteArrayLiteral("\\{id?}");
inline const QByteArray kScpiProbe = QByteArrayLiteral("\x11\x18*IDN?\r\n");
inline const QByteArray kBusProbe = QByteArrayLiteral("\x02"
                                                      "C03 00000\x03");

// One creator called by the detector, with its arguments.
struct CreatorCall {
    QString creator; // "nimb", "t3", "tarn", "tessel3", "terminal"
    QString device;  // the Nimb arguments
    QString app;
    QString family;
    bool checksums = false;
    QByteArray reply; // the Tarn and Tessel3 argument
    ValueTable* values = nullptr;
    DeviceConnection* connection = nullptr;

    // "nimb(nimbb,clock,nimbb,checksums)", "tarn(<reply>)", "t3()": the
    // call in one line, for comparisons that print well.
    QString text() const;
};

// An interface that does nothing: what the recording creators build.
class RecordedInterface : public DeviceInterface
{
public:
    RecordedInterface(QSharedPointer<ValueTable> values, DeviceConnection* connection)
        : DeviceInterface(std::move(values), connection)
    {}
    kest::Value command(const QByteArray&, const QList<QByteArray>&) override { return kest::Value(); }
    void poll(const QString&) override {}
    kest::Value setValue(const QString&, const kest::Value&) override { return kest::Value(); }
};

// A creator table whose five entries note their calls and build a
// RecordedInterface. The table refers to this object, which must outlive
// every detector given it.
class RecordingCreators
{
public:
    DeviceCreators table();
    const QList<CreatorCall>& calls() const { return m_calls; }
    QStringList texts() const;

private:
    DeviceInterface* record(CreatorCall call, QSharedPointer<ValueTable> values, DeviceConnection* connection);

    QList<CreatorCall> m_calls;
};

// A serial connection on a simulator's pty that takes every frame a real
// port would: a pty keeps only the baud (and sometimes the stop bits), so
// the connection tells the simulator the frame it was asked for, at open
// and at every change ({"cmd":"line","frame":...}), and reports it as in
// force. The simulator then compares that frame with the device's own. Use
// it on the thread that drives the simulator.
class DeclaringSerialConnection : public SerialConnection
{
public:
    DeclaringSerialConnection(const QString& address, SimProcess& sim);

    int open() override;
    void setSerialConfig(const SerialConfig& config) override;

    // Every frame declared to the simulator failed to reach it.
    bool declarationsFailed() const { return m_declarationsFailed; }

private:
    void declare();

    SimProcess& m_sim;
    bool m_declarationsFailed = false;
};

// "9600,7O2": a row's settings as the simulator writes a declared setting.
QString settingText(const SerialConfig& config);
// The settings of the first count rows of the serial table, as texts.
QStringList rowTexts(int count);
// The /dev/pts path of the simulator's pty end for the program: what a
// user gives as a serial address.
QString ptyAddress(const SimProcess& sim);
// The "setting" fields of the simulator's "line" events so far, in order,
// and their "tty" fields (what the pty itself showed, "9600,**1").
QStringList observedSettings(SimProcess& sim, const char* field = "setting");
// The baud of each setting text ("9600" of "9600,7O2").
QStringList baudsOf(const QStringList& settings);

// Failure messages: bytes in their log form, line settings as text.
QT_BEGIN_NAMESPACE
void PrintTo(const QByteArray& bytes, std::ostream* out);
QT_END_NAMESPACE
void PrintTo(const SerialConfig& config, std::ostream* out);
