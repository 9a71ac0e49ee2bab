/*
 * Runs the detection state machine: detect resets per-attempt state, optionally picks a serial
 * settings row, chooses a start state, clears the line and then runs the current state until one
 * of them builds an interface or something marks the detection failed. States steer it by calling
 * gotoState, nextSerialSetting, fail or a create method, so m_currentState, m_failed and
 * m_interface are the state shared between them. Serial rows are applied through
 * applySerialSetting, which waits briefly and drains whatever arrived at the old settings.
 */
#include "device/DeviceDetector.h"

#include "device/DeviceInterface.h"
#include "device/DeviceKind.h"
#include "device/DeviceServices.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtDebug>

namespace {

// What the settle drains per read; a full read means there may be more.
constexpr int kDrainChunk = 256;

// The baud rates whose start state does not depend on the kinds alone when
// the line settings are fixed: fast lines carry the framed protocol, slow
// ones the SCPI and bus protocols.
constexpr int kFastAbove = 57600;
constexpr int kSlowUpTo = 9600;

} // namespace

// Names must match exactly apart from case: "NIMB" gives the Nimb bit, " nimb" gives 0.
unsigned DeviceDetector::kindMaskFromName(const QByteArray& name)
{
    struct Entry {
        const char* name;
        unsigned mask;
    };
    static constexpr Entry names[] = {
        {"any", DeviceKind::Any}, {"tarn", DeviceKind::Tarn},         {"nimb", DeviceKind::Nimb},
        {"t3", DeviceKind::T3},   {"terminal", DeviceKind::Terminal}, {"tessel3", DeviceKind::Tessel3},
    };
    for (const Entry& entry : names) {
        if (name.compare(entry.name, Qt::CaseInsensitive) == 0)
            return entry.mask;
    }
    return 0;
}

DeviceDetector::DeviceDetector(QSharedPointer<ValueTable> values, DeviceConnection* connection,
                               const DeviceCreators& creators)
    : m_values(std::move(values))
    , m_connection(connection)
    , m_creators(creators)
{
    // The table is built per detector, so hasStartState and states answer before any detect.
    installTable();
}

// detect clears m_interface before returning, so what it handed to the caller is not deleted here.
DeviceDetector::~DeviceDetector() { delete m_interface; }

DetectionState& DeviceDetector::addState(const QByteArray& name, const QByteArray& probe, const QByteArray& terminator,
                                         int timeoutMs)
{
    // A second state under the same name replaces the first in the map.
    auto state = QSharedPointer<DetectionState>::create(this, probe, terminator, timeoutMs);
    m_states.insert(name, state);
    return *state;
}

DeviceInterface* DeviceDetector::detect(unsigned kindMask, bool allowSerialScan, int knownSetting)
{
    // Every per-attempt field is reset, so a detector can run detect again.
    m_kindMask = kindMask;
    m_failed = false;
    m_startReturns = 0;
    m_scanning = false;
    m_knownSetting = -1;
    m_scanPosition = -1;
    m_settingIndex = -1;

    // A connect mode that wants the baud from the user fixes the line.
    const std::optional<bool> baudDetectable = DeviceServices::current().connectModeBaudDetectable(kindMask);
    // An empty answer from the connect mode counts as detectable; baud 0 means the connection is
    // not serial, so there is nothing to scan.
    if (baudDetectable.value_or(true) && allowSerialScan && m_connection->serialConfig().baud != 0) {
        m_scanning = true;
        const QList<DetectionSerialSetting>& rows = serialSettings();
        // The known row is used only if it lies before the end row and carries one of the kinds;
        // otherwise the scan starts at the first row that does. In the known case m_scanPosition
        // stays -1, so the scan proper later begins at row 0 and skips the known row.
        if (knownSetting >= 0 && knownSetting < rows.size() && rows.at(knownSetting).config.baud != 0 &&
            (rows.at(knownSetting).kindMask & kindMask) != 0) {
            m_knownSetting = knownSetting;
            m_settingIndex = knownSetting;
            m_sinceKnown.start();
        } else {
            for (int index = 0; index < rows.size() && rows.at(index).config.baud != 0; ++index) {
                if (rows.at(index).kindMask & kindMask) {
                    m_settingIndex = index;
                    m_scanPosition = index;
                    break;
                }
            }
        }
        if (m_settingIndex < 0)
            return nullptr; // no row carries any of the kinds
        applySerialSetting(rows.at(m_settingIndex));
    }

    selectStartState();
    if (!m_failed)
        clearLine();
    // Each pass runs one state; the state moves m_currentState on, sets m_failed or stores an
    // interface, and the loop ends on either of the last two.
    while (!m_failed && m_interface == nullptr) {
        // Asked each time, so that switching it on shows from the next probe.
        m_connection->setLogComms(DeviceInterface::logCommsRequested(m_values.data()));
        const QSharedPointer<DetectionState> state = m_states.value(m_currentState);
        if (!state) {
            m_failed = true;
            break;
        }
        state->run(m_kindMask);
    }
    DeviceInterface* found = m_interface;
    // Ownership passes to the caller.
    m_interface = nullptr;
    return found;
}

void DeviceDetector::selectStartState()
{
    bool haveKey = false;
    unsigned key = 0;
    if (m_settingIndex >= 0) {
        // A row's key is only the kinds both the row and the request carry.
        key = serialSettings().at(m_settingIndex).kindMask & m_kindMask;
        haveKey = true;
    } else {
        const int baud = m_connection->serialConfig().baud;
        // With a fixed line, 115200 baud looks for the T3 start state and 9600 baud for the
        // Tarn/Tessel3 one; 19200 has no key and uses the mask's own start state.
        if (baud > kFastAbove) {
            key = m_kindMask & DeviceKind::T3;
            haveKey = true;
        } else if (baud > 0 && baud <= kSlowUpTo) {
            key = m_kindMask & (DeviceKind::Tarn | DeviceKind::Tessel3);
            haveKey = true;
        }
    }
    if (haveKey && m_startStates.contains(key)) {
        m_currentState = m_startStates.value(key);
    } else if (m_startStates.contains(m_kindMask)) {
        m_currentState = m_startStates.value(m_kindMask);
    } else {
        qCritical("DeviceDetector: No detection path for [0x%x]; Failed", m_kindMask);
        m_failed = true;
    }
}

void DeviceDetector::gotoState(const QByteArray& name)
{
    // The name is stored even when the move fails, so currentState shows where the detection
    // stopped.
    m_currentState = name;
    const QSharedPointer<DetectionState> state = m_states.value(name);
    if (!state || (state->kindMask() & m_kindMask) == 0) {
        m_failed = true;
        return;
    }
    // Only moves through gotoState count: the first start from selectStartState does not, so the
    // fourth return to StartState fails.
    if (name == StartState && ++m_startReturns > kMaxStartReturns) {
        qWarning("DeviceDetector: Sent back to %s %d times; Failed", StartState, m_startReturns);
        m_failed = true;
    }
}

void DeviceDetector::nextSerialSetting()
{
    if (!m_scanning) {
        m_failed = true;
        return;
    }
    const QList<DetectionSerialSetting>& rows = serialSettings();
    // The settings a unit was found at are the likeliest: a unit that is
    // back at them is not kept waiting for the whole table.
    if (m_knownSetting >= 0 && m_settingIndex != m_knownSetting && m_sinceKnown.elapsed() >= m_revisitMs) {
        m_settingIndex = m_knownSetting;
        m_sinceKnown.start();
        applySerialSetting(rows.at(m_settingIndex));
        return;
    }
    while (m_scanPosition + 1 < rows.size()) {
        const int index = ++m_scanPosition;
        const DetectionSerialSetting& row = rows.at(index);
        // The end row stops the scan; it is never applied.
        if (row.config.baud == 0)
            break;
        if (index != m_knownSetting && (row.kindMask & m_kindMask) != 0) {
            m_settingIndex = index;
            applySerialSetting(row);
            return;
        }
    }
    // Leaves settingIndex at the end row, as the header promises.
    m_settingIndex = m_scanPosition;
    m_failed = true;
}

void DeviceDetector::applySerialSetting(const DetectionSerialSetting& row)
{
    // A row equal to the current settings needs no settle or drain.
    if (m_connection->serialConfig() == row.config)
        return;
    m_connection->setSerialConfig(row.config);
    // What the line brought around the change was sent at other settings.
    QThread::msleep(kSettleMs);
    QByteArray discarded;
    // A zero-timeout read returns only what has already arrived; a full chunk means more may be
    // waiting, and anything short of a full chunk, including 0 or -1, ends the drain.
    while (m_connection->read(discarded, kDrainChunk, 0) == kDrainChunk) {
    }
}

void DeviceDetector::clearLine()
{
    const QSharedPointer<DetectionState> state = m_states.value(m_currentState);
    if (!state || state->clearing().isEmpty())
        return;
    m_connection->setLogComms(DeviceInterface::logCommsRequested(m_values.data()));
    // A short or failed write ends the detection, so no probe runs on a line in an unknown state.
    if (m_connection->write(state->clearing()) != state->clearing().size()) {
        m_failed = true;
        return;
    }
    QElapsedTimer clock;
    clock.start();
    bool answered = false;
    // The limit is checked before each read, so the last read may run past kClearLimitMs by up to
    // one wait.
    while (clock.elapsed() < kClearLimitMs) {
        QByteArray discarded;
        // The first read waits 400 ms; once anything has come, each later read waits only 100 ms,
        // and a quiet read means the line is clear.
        const int count = m_connection->read(discarded, kDrainChunk, answered ? kClearQuietMs : kClearWaitMs);
        if (count < 0) {
            m_failed = true;
            return;
        }
        if (count == 0)
            return;
        answered = true;
    }
}

template <class Creator, class... Arguments>
void DeviceDetector::create(const char* name, const Creator& creator, const Arguments&... arguments)
{
    // Only the first interface built counts; later creates are ignored.
    if (m_interface != nullptr)
        return;
    if (!creator) {
        qWarning("DeviceDetector: no creator for %s", name);
        m_failed = true;
        return;
    }
    // The creator's own arguments follow the session values and the connection, in the order
    // DeviceCreators declares them.
    m_interface = creator(m_values, m_connection, arguments...);
    if (m_interface == nullptr)
        m_failed = true; // nothing to run next: the state that acted would run again
}

void DeviceDetector::createNimbInterface(const QString& device, const QString& app, const QString& family,
                                         bool checksums)
{
    create("nimb", m_creators.nimb, device, app, family, checksums);
}

void DeviceDetector::createT3Interface() { create("t3", m_creators.t3); }

void DeviceDetector::createTarnInterface(const QByteArray& reply) { create("tarn", m_creators.tarn, reply); }

void DeviceDetector::createTessel3Interface(const QByteArray& reply) { create("tessel3", m_creators.tessel3, reply); }

void DeviceDetector::createTerminalInterface() { create("terminal", m_creators.terminal); }
