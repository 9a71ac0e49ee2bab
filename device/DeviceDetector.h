#pragma once

// Finds out which device family answers on a freshly opened connection and
// builds that family's interface. A table-driven state machine: each state
// writes one probe and tests the answer (DetectionState), and on a serial
// line the detector may step through a table of line settings; the states,
// the start state of each kind mask and the settings are the table in
// DetectionTable.cpp. Interfaces are built through a DeviceCreators table.
//
// The device port builds a detector for every connect attempt, calls detect
// once on its own thread, with the connection open, and takes over the
// interface it returns. Everything blocks on the connection's reads; another
// thread ends a detection early only by aborting the connection
// (DeviceConnection::abort), which fails the next read or write.

#include "device/DetectionState.h"
#include "device/DeviceConnection.h"
#include "device/DeviceCreators.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>

class DeviceInterface;
class ValueTable;

// One row of the serial settings table: line settings and the kinds tried
// at them. A row with baud 0 ends the table.
struct DetectionSerialSetting {
    SerialConfig config;
    unsigned kindMask = 0;
};

class DeviceDetector
{
public:
    // The state every detection of Nimb-family units starts from, and may
    // be sent back to.
    static constexpr const char* StartState = "START_DETECTION";
    // A detection ends when it is sent back to StartState once more than
    // this: a unit that keeps asking for it would hold the port for ever.
    static constexpr int kMaxStartReturns = 3;
    // After new line settings, the line is left alone this long before what
    // it received is dropped.
    static constexpr int kSettleMs = 30;
    // What the start state's clearing bytes bring back is read away: the
    // first byte is awaited this long, later ones until a pause of
    // kClearQuietMs, all of it for at most kClearLimitMs.
    static constexpr int kClearWaitMs = 400;
    static constexpr int kClearQuietMs = 100;
    static constexpr int kClearLimitMs = 1200;
    // How long a scan given a known row goes on with other rows before it
    // tries the known row again.
    static constexpr int kRevisitMs = 5000;

    // values: the session's variables, handed to the interface built.
    // connection: not owned; must outlive the detector. creators: copied;
    // by default the program's table.
    DeviceDetector(QSharedPointer<ValueTable> values, DeviceConnection* connection,
                   const DeviceCreators& creators = installedDeviceCreators());
    ~DeviceDetector();
    DeviceDetector(const DeviceDetector&) = delete;
    DeviceDetector& operator=(const DeviceDetector&) = delete;

    // Probes the line for the kinds of the mask (DeviceKind bits, a detect
    // hint) and returns the interface of the device found, or null (nothing
    // answered as a supported unit, it was refused, the line failed or was
    // aborted). With allowSerialScan, and a serial connection, and unless
    // the connect mode of exactly this hint says the baud cannot be
    // detected, the serial settings table is stepped through; otherwise the
    // line stays as it is. A scan given knownSetting, a row of the table
    // that carries one of the kinds (the settings a unit was found at
    // before), tries that row first, then the rest of the table in order,
    // and that row again whenever kRevisitMs have passed since it was last
    // tried: a unit that comes back at its settings is found within
    // seconds, one whose settings changed meanwhile within one scan. The
    // caller owns the interface (it has no parent and lives in this
    // thread).
    DeviceInterface* detect(unsigned kindMask, bool allowSerialScan, int knownSetting = -1);

    // How long a scan given a known row goes on with other rows before it
    // tries that row again; kRevisitMs unless set.
    void setRevisitInterval(int ms) { m_revisitMs = ms; }

    // Whether the mask has a start state of its own: exactly the valid
    // detect hints.
    bool hasStartState(unsigned mask) const { return m_startStates.contains(mask); }

    // The DeviceKind bits of one detect-hint name, compared without regard
    // to case: "any", "nimb", "t3", "tarn", "terminal", "tessel3". Any other
    // text, the empty text and a name with blanks around it give 0 (callers
    // trim names first).
    static unsigned kindMaskFromName(const QByteArray& name);

    // The serial settings table in scan order, ending with the row of baud 0.
    static const QList<DetectionSerialSetting>& serialSettings();

    // ---- what the actions of the table use ----
    // Moves to the named state; fails for an unknown state, one with no
    // transition for the kinds asked for, and too many returns to
    // StartState.
    void gotoState(const QByteArray& name);
    // Applies the next row to try: the known row when it is due again,
    // else the next row of the table that carries one of the kinds asked
    // for; fails when not scanning and when the rows run out.
    void nextSerialSetting();
    // The state to start from at the current line settings (a row's kinds,
    // else the fixed baud, else the mask itself); fails with a critical
    // message when there is none.
    void selectStartState();
    // Ends the detection without an interface (a refused unit, a dead end).
    void fail() { m_failed = true; }
    // The creators: each does nothing once an interface exists, and fails
    // the detection when the table has no entry for it.
    void createNimbInterface(const QString& device, const QString& app, const QString& family, bool checksums);
    void createT3Interface();
    void createTarnInterface(const QByteArray& reply);
    void createTessel3Interface(const QByteArray& reply);
    void createTerminalInterface();

    // ---- where a detection stands ----
    DeviceConnection* connection() const { return m_connection; }
    unsigned kindMask() const { return m_kindMask; }
    bool isFailed() const { return m_failed; }
    bool isScanning() const { return m_scanning; }
    // The current row of the serial settings table, -1 before any; after a
    // scan that found a unit, the row it was found at; after one that ran
    // out, the end row.
    int settingIndex() const { return m_settingIndex; }
    // The state that runs next, or ran last.
    QByteArray currentState() const { return m_currentState; }
    const QMap<QByteArray, QSharedPointer<DetectionState>>& states() const { return m_states; }
    const QMap<unsigned, QByteArray>& startStates() const { return m_startStates; }

private:
    // Fills m_states and m_startStates (DetectionTable.cpp).
    void installTable();
    DetectionState& addState(const QByteArray& name, const QByteArray& probe, const QByteArray& terminator,
                             int timeoutMs);
    void applySerialSetting(const DetectionSerialSetting& row);
    // Writes the current state's clearing bytes and reads away the answer;
    // a failed write or read ends the detection.
    void clearLine();
    // Stores what a creator built; an empty entry or a creator that built
    // nothing ends the detection.
    template <class Creator, class... Arguments>
    void create(const char* name, const Creator& creator, const Arguments&... arguments);

    QSharedPointer<ValueTable> m_values;
    DeviceConnection* m_connection;
    DeviceCreators m_creators;
    bool m_scanning = false;
    // The row given as known, -1 for none; the scan proper skips it.
    int m_knownSetting = -1;
    // When the known row was last applied.
    QElapsedTimer m_sinceKnown;
    int m_revisitMs = kRevisitMs;
    // The last row the scan proper has reached, -1 before the first.
    int m_scanPosition = -1;
    unsigned m_kindMask = 0;
    QMap<QByteArray, QSharedPointer<DetectionState>> m_states;
    QMap<unsigned, QByteArray> m_startStates;
    int m_settingIndex = -1;
    QByteArray m_currentState;
    bool m_failed = false;
    int m_startReturns = 0;
    DeviceInterface* m_interface = nullptr;
};
