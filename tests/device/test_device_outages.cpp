// Devices that end their connection, die, fall silent or answer garbage,
// over loopback TCP and over a pty, each in a device session as the program
// runs it (automatic reconnection on): an ended connection is a lost device
// at once, silence is what the family's link supervision says it is (the
// Tessel3 keeps a silent unit), and a unit that answers properly again,
// whatever it still holds of the requests sent meanwhile, is connected
// again within seconds. A pty reached by its bare path is detected as Auto
// Detect does it, scanning the line settings: there every family falls
// silent for 20 s, long past its supervision, and answers again with a
// request half taken in; the session keeps trying meanwhile, and the unit
// is found again at its settings soon after it answers. A T3 found there at
// one rate and answering at another from then on (set anew, or another
// unit on the port) is lost, and found again at its new rate within one
// scan of the table. Every case runs at the same time as the others, on a
// timeline of its own, so the table costs about as long as its longest
// case.

#include "DevtestEnvironment.h"
#include "SimProcess.h"

#include "device/DeviceCreators.h"
#include "device/DeviceKind.h"
#include "device/DevicePort.h"
#include "device/LogEntry.h"
#include "device/families/DeviceFamilies.h"
#include "qtvalue/QtValue.h"
#include "session/DevicePortController.h"
#include "session/Session.h"
#include "tests/session/RecordingHost.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace {

// ---- the bounds the cases are held to (ms) ----

// An ended connection (the peer closed or reset it, the process died, the
// pty hung up) is a lost device at once, whatever the family's supervision:
// well before the 5000 ms that the Nimb and T3 supervision wait at least.
constexpr qint64 kEndedLossMs = 4000;
// From the unit answering properly again to the session connected again:
// the reconnect timer's second, an attempt that was under way when the
// unit came back, and a whole detection and start-up.
constexpr qint64 kReconnectMs = 12000;
// A silent or babbling unit is lost once the family's supervision has
// seen enough failed polls for long enough: a Nimb after six failed polls
// and at least 5 s, a T3 after more than five failed updates and at least
// 5 s (each about 7 s from the fault at a poll a second), a Tarn after more
// than three failed polls (about 5 s). Each bound is that time and a margin
// for a loaded machine, well short of twice the supervision.
constexpr qint64 kLossMarginMs = 3000;
constexpr qint64 kNimbLossMs = 7000 + kLossMarginMs;
constexpr qint64 kT3LossMs = 7000 + kLossMarginMs;
constexpr qint64 kTarnLossMs = 5000 + kLossMarginMs;
// How long the Tessel3 unit stays quiet: longer than any other family
// lets a silent unit stay, and long enough for the two failed polls after
// which the family reads the unit's settings again (a poll that gets
// garbage waits out its time-out twice).
constexpr int kQuietMs = 12000;
// The long silence of a unit on a bare pty path: reconnection attempts
// begin after the loss while the unit is still silent.
constexpr int kSilenceMs = 20000;
// Generous waits for what the bounds do not cover: simulators starting on
// a loaded machine, the first connect, failed attempts during an outage.
constexpr qint64 kStartMs = 60000;
constexpr qint64 kFirstConnectMs = 60000;
constexpr qint64 kAttemptsMs = 40000;
// The line settings of a unit on a bare pty before and after they change.
constexpr const char* kFoundRate = "230400,8N1";
constexpr const char* kChangedRate = "115200,8N1";
// The reconnection attempts that must fail during an outage before the
// unit answers again: each leaves what it sent in the unit's input.
constexpr int kFailedAttempts = 2;

enum class Fault { Close, Reset, Die, Mute, Garbage, Silence, RateChange };

// How the session reaches the unit: loopback TCP, a pty address with the
// unit's line settings written into it, or the pty's bare path, whose line
// settings detection scans.
enum class Line { Tcp, Pty, BarePty };

const char* faultName(Fault fault)
{
    switch (fault) {
    case Fault::Close:
        return "close";
    case Fault::Reset:
        return "reset";
    case Fault::Die:
        return "die";
    case Fault::Mute:
        return "mute";
    case Fault::Garbage:
        return "garbage";
    case Fault::Silence:
        return "20 s of silence";
    case Fault::RateChange:
        return "a new rate";
    }
    return "";
}

const char* lineName(Line line)
{
    switch (line) {
    case Line::Tcp:
        return "tcp";
    case Line::Pty:
        return "a pty";
    case Line::BarePty:
        return "a pty by its bare path";
    }
    return "";
}

bool endsTheConnection(Fault fault) { return fault == Fault::Close || fault == Fault::Reset || fault == Fault::Die; }

struct Family {
    const char* name;
    QStringList options; // of the simulator
    unsigned hint;
    const char* lineSettings; // of a pty address, and of the unit's own line
    // The family keeps a silent unit connected: it asks again once the unit
    // answers, and only an ended connection loses it.
    bool keepsSilentUnit;
    // A silent or babbling unit is lost within this: the family's
    // supervision (its failed polls, each waiting out its time-out, and
    // its minimum time) and a margin for a loaded machine.
    qint64 silenceLossMs;
    // Part of a request, left in the unit's input as it answers again.
    const char* partialRequest;
    // The request the unit is asked again once it answers after an outage
    // (the Tessel3 re-reads its stored settings); empty for the others.
    const char* requestAfterOutage;
    // Whether a request event of the simulator is the family's periodic
    // poll: the fault comes once the unit has been polled so twice.
    bool (*isPeriodicPoll)(const QJsonObject& request);
};

QString field(const QJsonObject& event, const char* name) { return event.value(QLatin1String(name)).toString(); }

const Family kFamilies[] = {
    // A clock that wants checksums: bytes left in front of the start probe
    // make it answer "?", which sends a plain detection astray.
    {"nimb",
     {"--preset", "v1", "--serial", "OUT-N"},
     DeviceKind::Any,
     "57600,8N1",
     false,
     kNimbLossMs,
     "!6*",
     "",
     [](const QJsonObject& r) { return field(r, "body") == QLatin1String("^"); }},
    {"t3",
     {"--serial", "OUT-T"},
     DeviceKind::Any,
     "57600,8N1",
     false,
     kT3LossMs,
     "\\{up",
     "",
     [](const QJsonObject& r) { return field(r, "text") == QLatin1String("upd"); }},
    {"tarn",
     {"--preset", "quellstar"},
     DeviceKind::Tarn,
     "9600,8N1",
     false,
     kTarnLossMs,
     "DIAG:GA",
     "",
     [](const QJsonObject& r) { return field(r, "text").startsWith(QLatin1String("DIAG:GAIN?")); }},
    {"tessel3",
     {"--preset", "varden"},
     DeviceKind::Any,
     "57600,8N1",
     true,
     0,
     "\x02"
     "D*",
     "D*5",
     [](const QJsonObject& r) { return field(r, "code") == QLatin1String("D*1"); }},
};

// What a port did, in the port's own thread, with the time it did it: the
// bounds are measured there, so that a busy test thread does not stretch
// them.
class PortTimeline
{
public:
    explicit PortTimeline(const QElapsedTimer* clock) : m_clock(clock) {}

    void add(const QString& what)
    {
        QMutexLocker lock(&m_mutex);
        m_entries.append({m_clock->elapsed(), what});
    }
    // The time of the first entry `what` at or after `since`.
    std::optional<qint64> first(const QString& what, qint64 since) const
    {
        QMutexLocker lock(&m_mutex);
        for (const auto& [at, text] : m_entries) {
            if (at >= since && text == what)
                return at;
        }
        return std::nullopt;
    }
    int count(const QString& what, qint64 since) const
    {
        QMutexLocker lock(&m_mutex);
        int n = 0;
        for (const auto& [at, text] : m_entries)
            n += at >= since && text == what ? 1 : 0;
        return n;
    }
    QString text() const
    {
        QMutexLocker lock(&m_mutex);
        QStringList lines;
        for (const auto& [at, what] : m_entries)
            lines.append(QStringLiteral("%1 %2").arg(at).arg(what));
        return lines.join(QLatin1Char('\n'));
    }

private:
    const QElapsedTimer* m_clock;
    mutable QMutex m_mutex;
    QList<std::pair<qint64, QString>> m_entries;
};

// One row of the table: a unit, a session connected to it, and the steps
// of its outage. step() moves it on when its state allows; it never waits.
class OutageCase
{
public:
    OutageCase(const Family& family, Line line, Fault fault, const QString& ptyFolder)
        : m_family(family)
        , m_line(line)
        , m_transport(line == Line::Tcp ? SimProcess::Tcp : SimProcess::Pty)
        , m_fault(fault)
        , m_ptyFolder(ptyFolder)
        , m_timeline(std::make_shared<PortTimeline>(&m_clock))
    {
        m_clock.start();
    }

    QString name() const
    {
        return QStringLiteral("%1 over %2, %3")
            .arg(QLatin1String(m_family.name), QLatin1String(lineName(m_line)), QLatin1String(faultName(m_fault)));
    }
    bool done() const { return m_step == Step::Done; }
    const QStringList& failures() const { return m_failures; }
    // The figures the case measured, for the run's output.
    QString measured() const
    {
        const QString back = m_backAfter < 0 ? QStringLiteral("-") : QString::number(m_backAfter);
        if (m_family.keepsSilentUnit && !endsTheConnection(m_fault))
            return QStringLiteral("kept connected; asked again %1 ms after the unit answered").arg(back);
        if (m_fault == Fault::RateChange)
            return QStringLiteral("lost after %1 ms; connected again at the new rate %2 ms after the change")
                .arg(m_lostAt - m_faultAt)
                .arg(back);
        return QStringLiteral("lost after %1 ms; connected again %2 ms after the unit answered")
            .arg(m_lostAt - m_faultAt)
            .arg(back);
    }
    // What happened, for a failure message.
    QString story()
    {
        QStringList events;
        for (const QJsonObject& event : m_sim.events().mid(std::max<qsizetype>(0, m_sim.events().size() - 12)))
            events.append(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
        QFile errors(m_sim.folder() + QStringLiteral("/stderr.txt"));
        const QString stderrText =
            errors.open(QIODevice::ReadOnly) ? QString::fromUtf8(errors.readAll().right(2000)) : QString();
        return QStringLiteral("port:\n%1\ncontroller:\n%2\nsimulator (%3): %4\n%5\n%6")
            .arg(m_timeline->text(), m_controllerLog.join(QLatin1Char('\n')),
                 m_sim.isRunning() ? QStringLiteral("running") : QStringLiteral("ended"), m_sim.errorString(),
                 events.join(QLatin1Char('\n')), stderrText);
    }

    void launch()
    {
        QStringList options = m_family.options;
        if (m_transport == SimProcess::Pty)
            options << QStringLiteral("--pty") << m_ptyFolder << QStringLiteral("--line")
                    << QString::fromLatin1(m_fault == Fault::RateChange ? kFoundRate : m_family.lineSettings);
        if (!m_sim.launch(QString::fromLatin1(m_family.name), m_transport, options))
            return fail(QStringLiteral("the simulator did not run: ") + m_sim.errorString());
        enter(Step::Starting);
    }

    void step()
    {
        switch (m_step) {
        case Step::Starting:
            return waitForSimulator();
        case Step::Connecting:
            if (m_session->device()->isConnected() && periodicPolls() >= 2)
                return applyFault();
            if (m_clock.elapsed() - m_stepStart > kFirstConnectMs)
                fail(QStringLiteral("never connected and polled"));
            return;
        case Step::Faulted:
            return m_family.keepsSilentUnit && !endsTheConnection(m_fault) ? watchQuietUnit() : waitForLoss();
        case Step::Outage:
            return waitForFailedAttempts();
        case Step::Recovering:
            return waitForReconnection();
        case Step::Answering:
            return waitForRequestAfterOutage();
        case Step::Idle:
        case Step::Done:
            return;
        }
    }

private:
    enum class Step { Idle, Starting, Connecting, Faulted, Outage, Recovering, Answering, Done };

    void enter(Step step)
    {
        m_step = step;
        m_stepStart = m_clock.elapsed();
    }
    void fail(const QString& message)
    {
        m_failures.append(message);
        m_step = Step::Done;
    }

    QString address() const
    {
        if (m_transport == SimProcess::Tcp)
            return m_sim.address();
        // The link, not the pty it points to: a line that comes back does so
        // at the same path, in a folder of the test's.
        if (m_line == Line::BarePty)
            return m_sim.devicePath();
        return m_sim.devicePath() + QLatin1Char(':') + QLatin1String(m_family.lineSettings);
    }

    void waitForSimulator()
    {
        const std::optional<bool> ready = m_sim.waitUntilReady(0);
        if (ready && !*ready)
            return fail(QStringLiteral("the simulator did not start: ") + m_sim.errorString());
        if (!ready) {
            if (m_clock.elapsed() - m_stepStart > kStartMs)
                fail(QStringLiteral("the simulator did not start in time"));
            return;
        }
        if (m_session == nullptr)
            return openSession();
        // Back after it died.
        m_recoveredAt = m_clock.elapsed();
        enter(Step::Recovering);
    }

    void openSession()
    {
        m_session = std::make_unique<Session>(1, &m_host);
        DevicePortController* device = m_session->device();
        QObject::connect(device, &DevicePortController::isConnectedChanged, device, [this, device] {
            m_controllerLog.append(
                QStringLiteral("%1 %2")
                    .arg(m_clock.elapsed())
                    .arg(device->isConnected() ? QStringLiteral("connected") : QStringLiteral("not connected")));
        });
        QObject::connect(device, &DevicePortController::lastErrorChanged, device, [this, device] {
            m_controllerLog.append(QStringLiteral("%1 error %2").arg(m_clock.elapsed()).arg(device->lastError()));
        });
        m_session->openDevice(address(), m_family.hint, false);
        DevicePort* port = device->port();
        if (port == nullptr)
            return fail(QStringLiteral("the session made no port"));
        // In the port's thread, as it happens.
        const std::shared_ptr<PortTimeline> timeline = m_timeline;
        QObject::connect(
            port, &DevicePort::connected, port, [timeline] { timeline->add(QStringLiteral("connected")); },
            Qt::DirectConnection);
        QObject::connect(
            port, &DevicePort::stateError, port, [timeline](const QString& text) { timeline->add(text); },
            Qt::DirectConnection);
        QObject::connect(
            port, &DevicePort::stateChanged, port,
            [timeline](const QString& text) { timeline->add(QStringLiteral("state ") + text); }, Qt::DirectConnection);
        m_session->setAutoReconnect(true);
        enter(Step::Connecting);
    }

    int periodicPolls()
    {
        int polls = 0;
        for (const QJsonObject& event : m_sim.events())
            polls += field(event, "event") == QLatin1String("request") && m_family.isPeriodicPoll(event) ? 1 : 0;
        return polls;
    }

    bool send(const QJsonObject& line)
    {
        if (m_sim.sendControlLine(QJsonDocument(line).toJson(QJsonDocument::Compact)))
            return true;
        fail(QStringLiteral("the simulator took no control line"));
        return false;
    }

    void applyFault()
    {
        m_faultAt = m_clock.elapsed();
        const QString quiet = QLatin1String(m_fault == Fault::Garbage ? "garbage" : "mute");
        switch (m_fault) {
        case Fault::Close:
            send({{"cmd", "close"}});
            break;
        case Fault::Reset:
            send({{"cmd", "close"}, {"how", "reset"}});
            break;
        case Fault::Die:
            send({{"cmd", "die"}});
            break;
        case Fault::Mute:
        case Fault::Garbage:
            // A unit that is lost ends its outage once the session has
            // tried it a few times; one that stays, after a set time.
            if (m_family.keepsSilentUnit)
                send({{"cmd", "scenario"}, {"name", quiet}, {"for", kQuietMs}});
            else
                send({{"cmd", "scenario"}, {"name", quiet}});
            break;
        case Fault::Silence:
            // Ended by the test after its time, for every family.
            send({{"cmd", "scenario"}, {"name", quiet}});
            break;
        case Fault::RateChange:
            // From now on the unit answers noise at the old rate.
            send({{"cmd", "line"}, {"setting", kChangedRate}});
            break;
        }
        if (m_step != Step::Done)
            enter(Step::Faulted);
    }

    void waitForLoss()
    {
        const std::optional<qint64> lost = m_timeline->first(QStringLiteral("Lost device"), m_faultAt);
        const qint64 bound = endsTheConnection(m_fault) ? kEndedLossMs : m_family.silenceLossMs;
        if (!lost) {
            if (m_clock.elapsed() - m_faultAt > bound + kStartMs)
                fail(QStringLiteral("never lost"));
            return;
        }
        if (m_session->device()->isConnected())
            return; // the controller has not heard yet
        if (*lost - m_faultAt > bound)
            m_failures.append(QStringLiteral("lost after %1 ms, more than %2 ms").arg(*lost - m_faultAt).arg(bound));
        if (std::none_of(m_controllerLog.begin(), m_controllerLog.end(),
                         [](const QString& line) { return line.endsWith(QLatin1String(" error Lost device")); }))
            m_failures.append(QStringLiteral("the session's device never showed \"Lost device\""));
        m_lostAt = *lost;
        switch (m_fault) {
        case Fault::Close:
        case Fault::Reset:
            // The unit listens on: it answers as soon as it is asked.
            m_recoveredAt = m_lostAt;
            return enter(Step::Recovering);
        case Fault::Die:
            if (!m_sim.relaunch())
                return fail(QStringLiteral("the simulator did not run again: ") + m_sim.errorString());
            return enter(Step::Starting);
        case Fault::Mute:
        case Fault::Garbage:
        case Fault::Silence:
            return enter(Step::Outage);
        case Fault::RateChange:
            // The unit answers at its new rate all along: the bound runs
            // from the change.
            m_recoveredAt = m_faultAt;
            return enter(Step::Recovering);
        }
    }

    void waitForFailedAttempts()
    {
        const int failedAttempts = m_timeline->count(QStringLiteral("No device detected"), m_lostAt) +
                                   m_timeline->count(QStringLiteral("Initialization failed"), m_lostAt);
        if (m_fault == Fault::Silence) {
            // The unit answers after its time, whatever the attempts do; a
            // scan for it is under way meanwhile.
            if (m_clock.elapsed() - m_faultAt < kSilenceMs)
                return;
            if (m_timeline->count(QStringLiteral("state Detecting..."), m_lostAt) < 1)
                m_failures.append(QStringLiteral("no reconnection attempt while the unit was silent"));
        } else if (failedAttempts < kFailedAttempts) {
            if (m_clock.elapsed() - m_stepStart > kAttemptsMs)
                fail(QStringLiteral("the session did not try the unit again"));
            return;
        }
        if (m_timeline->first(QStringLiteral("connected"), m_lostAt))
            return fail(QStringLiteral("connected again during the outage"));
        if (m_fault == Fault::Silence &&
            !send({{"cmd", "stale"}, {"data", QString::fromLatin1(m_family.partialRequest)}}))
            return;
        const QString quiet = QLatin1String(m_fault == Fault::Garbage ? "garbage" : "mute");
        if (!send({{"cmd", "scenario"}, {"name", quiet}, {"on", false}}))
            return;
        m_recoveredAt = m_clock.elapsed();
        enter(Step::Recovering);
    }

    void waitForReconnection()
    {
        // From the loss on: the test may learn that a unit is back only
        // after the session has found it so.
        const std::optional<qint64> back = m_timeline->first(QStringLiteral("connected"), m_lostAt);
        if (!back) {
            if (m_clock.elapsed() - m_recoveredAt > reconnectBound() + kStartMs)
                fail(QStringLiteral("never connected again"));
            return;
        }
        if (!m_session->device()->isConnected())
            return; // the controller has not heard yet
        m_backAfter = *back - m_recoveredAt;
        // A unit at a new rate is found by one scan: the first attempt
        // after the loss.
        const int failedAttempts = m_timeline->count(QStringLiteral("No device detected"), m_lostAt) +
                                   m_timeline->count(QStringLiteral("Initialization failed"), m_lostAt);
        if (m_fault == Fault::RateChange && failedAttempts > 0)
            m_failures.append(
                QStringLiteral("%1 attempts failed before the unit was found at its new rate").arg(failedAttempts));
        const qint64 bound = reconnectBound();
        if (*back - m_recoveredAt > bound)
            m_failures.append(QStringLiteral("connected again %1 ms after the unit answered, more than %2 ms")
                                  .arg(*back - m_recoveredAt)
                                  .arg(bound));
        enter(Step::Done);
    }

    // From the unit answering again to connected: for a unit at a new rate,
    // from the change, through the family's supervision and the attempt
    // after the loss, whose scan comes to the new rate early on.
    qint64 reconnectBound() const
    {
        return m_fault == Fault::RateChange ? m_family.silenceLossMs + kReconnectMs : kReconnectMs;
    }

    // A family that keeps a silent unit: connected all through the quiet
    // time, and asked as after an outage once the unit answers again.
    void watchQuietUnit()
    {
        if (m_timeline->first(QStringLiteral("Lost device"), m_faultAt) || !m_session->device()->isConnected())
            return fail(QStringLiteral("a quiet unit was given up"));
        const QList<QJsonObject> events = m_sim.events();
        if (m_fault == Fault::Silence) {
            if (m_clock.elapsed() - m_faultAt < kSilenceMs)
                return;
            if (!send({{"cmd", "stale"}, {"data", QString::fromLatin1(m_family.partialRequest)}}) ||
                !send({{"cmd", "scenario"}, {"name", "mute"}, {"on", false}}))
                return;
            m_quietEnd = events.size() - 1;
            m_recoveredAt = m_clock.elapsed();
            return enter(Step::Answering);
        }
        for (qsizetype i = 0; i < events.size(); ++i) {
            if (events.at(i).value(QStringLiteral("event")).toString() == QStringLiteral("scenario-off")) {
                m_quietEnd = i;
                m_recoveredAt = m_clock.elapsed();
                return enter(Step::Answering);
            }
        }
        if (m_clock.elapsed() - m_faultAt > kQuietMs + kStartMs)
            fail(QStringLiteral("the quiet time never ended"));
    }

    void waitForRequestAfterOutage()
    {
        if (m_timeline->first(QStringLiteral("Lost device"), m_faultAt) || !m_session->device()->isConnected())
            return fail(QStringLiteral("a unit that answers again was given up"));
        const QList<QJsonObject> events = m_sim.events();
        for (qsizetype i = m_quietEnd + 1; i < events.size(); ++i) {
            const QJsonObject& event = events.at(i);
            if (event.value(QStringLiteral("event")).toString() == QStringLiteral("request") &&
                event.value(QStringLiteral("code")).toString() == QLatin1String(m_family.requestAfterOutage)) {
                const qint64 after = m_clock.elapsed() - m_recoveredAt;
                m_backAfter = after;
                if (after > kReconnectMs)
                    m_failures.append(QStringLiteral("asked again %1 ms after the unit answered, more than %2 ms")
                                          .arg(after)
                                          .arg(kReconnectMs));
                return enter(Step::Done);
            }
        }
        if (m_clock.elapsed() - m_recoveredAt > kReconnectMs + kStartMs)
            fail(QStringLiteral("the unit was never asked again"));
    }

    const Family& m_family;
    Line m_line;
    SimProcess::Transport m_transport;
    Fault m_fault;
    QString m_ptyFolder;
    QElapsedTimer m_clock;
    std::shared_ptr<PortTimeline> m_timeline;
    SimProcess m_sim;
    RecordingHost m_host;
    std::unique_ptr<Session> m_session; // after the simulator: goes first
    QStringList m_controllerLog;        // the session's device as the pages see it
    Step m_step = Step::Idle;
    qint64 m_stepStart = 0;
    qint64 m_faultAt = 0;
    qint64 m_lostAt = 0;
    qint64 m_recoveredAt = 0;
    qsizetype m_quietEnd = 0;
    qint64 m_backAfter = -1;
    QStringList m_failures;
};

struct DeviceOutages : ::testing::Test {
    void SetUp() override
    {
        QtValue::registerMetaTypes();
        qRegisterMetaType<LogEntryVector>();
        ASSERT_TRUE(environment.isValid());
        m_saved = installedDeviceCreators();
        installedDeviceCreators() = DeviceCreators();
        registerDeviceFamilies(installedDeviceCreators());
    }
    void TearDown() override { installedDeviceCreators() = m_saved; }

    DevtestEnvironment environment;

private:
    DeviceCreators m_saved;
};

TEST_F(DeviceOutages, LostWithinTheBoundAndBackWhenTheUnitAnswers)
{
    // The pty links lie outside /dev, as a rig's links may.
    QTemporaryDir ptys;
    ASSERT_TRUE(ptys.isValid()) << ptys.errorString().toStdString();

    std::vector<std::unique_ptr<OutageCase>> cases;
    for (const Family& family : kFamilies) {
        const auto add = [&](Line line, Fault fault) {
            const QString folder = ptys.filePath(QStringLiteral("%1-%2").arg(cases.size()).arg(family.name));
            cases.push_back(std::make_unique<OutageCase>(family, line, fault, folder));
        };
        for (const Line line : {Line::Tcp, Line::Pty}) {
            for (const Fault fault : {Fault::Close, Fault::Reset, Fault::Die, Fault::Mute, Fault::Garbage}) {
                if (line == Line::Pty && fault == Fault::Reset)
                    continue; // a serial line has no reset: its end is the close
                add(line, fault);
            }
        }
        add(Line::BarePty, Fault::Silence);
        if (QLatin1String(family.name) == QLatin1String("t3"))
            add(Line::BarePty, Fault::RateChange);
    }
    for (const auto& c : cases)
        c->launch();
    QElapsedTimer clock;
    clock.start();
    const qint64 limit = 240000;
    while (clock.elapsed() < limit &&
           !std::all_of(cases.begin(), cases.end(), [](const auto& c) { return c->done(); })) {
        QTest::qWait(50);
        for (const auto& c : cases)
            c->step();
    }
    for (const auto& c : cases) {
        std::cout << c->name().toStdString() << ": " << c->measured().toStdString() << "\n";
        SCOPED_TRACE(c->name().toStdString());
        EXPECT_TRUE(c->done()) << "unfinished after " << limit << " ms\n" << c->story().toStdString();
        EXPECT_TRUE(c->failures().isEmpty()) << c->failures().join(QLatin1Char('\n')).toStdString() << "\n"
                                             << c->story().toStdString();
    }
}

} // namespace
