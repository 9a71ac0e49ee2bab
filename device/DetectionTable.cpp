// The data the detector runs: its states with their probes and ordered
// transitions, the state each kind mask starts from, and the serial line
// settings a scan steps through.
//
// How the states tell the families apart: the backslash line sorts the Nimb
// units by their answer ("*" wants checksums, "?" does not, "Unknown." is a
// boot loader) and the framed units by a bracketed "[>" announcement; the
// Nimb branches then ask for the telemetry header. The framed identity
// request names Nimb units of the newer kind and T3 units. Silence there
// leads to the bus query of the Tessel3 units, the SCPI identity query
// finds Tarn units, and a garbled answer or silence moves on to the next
// line settings.

#include "device/DeviceDetector.h"
#include "device/DeviceKind.h"

namespace {

using Test = std::function<bool(const DetectionState&)>;
using Action = std::function<void(DetectionState&)>;

// Kind masks of the table.
constexpr unsigned Nimb = DeviceKind::Nimb;
constexpr unsigned NimbAndLegacy = DeviceKind::Nimb | DeviceKind::Legacy;
constexpr unsigned Legacy = DeviceKind::Legacy;
constexpr unsigned T3 = DeviceKind::T3;
constexpr unsigned Tarn = DeviceKind::Tarn;
constexpr unsigned Terminal = DeviceKind::Terminal;
constexpr unsigned Tessel3 = DeviceKind::Tessel3;
constexpr unsigned TarnAndTessel3 = DeviceKind::Tarn | DeviceKind::Tessel3;
constexpr unsigned Any = DeviceKind::Any;

const QByteArray kCrLf = QByteArrayLiteral("\r\n");
const QByteArray kEtx = QByteArrayLiteral("\x03");
// What may wait in a unit's input when a detection starts: part of a
// request an earlier connection left half sent, or a probe of another
// family taken for the start of a line. CAN drops the line of a SCPI unit
// (and ends a transfer a boot loader still waits in); the line end ends a
// line-protocol unit's line (whatever it answers to that is read away) and,
// as a control byte, breaks a half-received framed request. The bus and
// SCPI probes clear the line themselves: STX starts a frame afresh, and the
// SCPI probe begins with CAN.
const QByteArray kClearLine = QByteArrayLiteral("\x18\r\n");
// The telemetry header a Nimb clock sends for "6".
const QByteArray kNimbHeader = QByteArrayLiteral(
    "Status,Alarm,SN,Mode,Contrast,LaserI,TCXO,HeatP,Sig,Temp,Steer,ATune,Phase,DiscOK,TOD,LTime,Ver");

Test equals(const QByteArray& text)
{
    return [text](const DetectionState& state) { return state.reply() == text; };
}

Test beginsWith(const QByteArray& text)
{
    return [text](const DetectionState& state) { return state.reply().startsWith(text); };
}

Test contains(const QByteArray& text)
{
    return [text](const DetectionState& state) { return state.reply().contains(text); };
}

Test matches(const QByteArray& pattern)
{
    return [pattern](const DetectionState& state) { return state.matches(pattern); };
}

Test garbled()
{
    return [](const DetectionState& state) { return state.isGarbled(); };
}

Test silent()
{
    return [](const DetectionState& state) { return !state.gotData(); };
}

Test timedOut()
{
    return [](const DetectionState& state) { return state.timedOut(); };
}

Test always()
{
    return [](const DetectionState&) { return true; };
}

Action goTo(const char* name)
{
    return [name](DetectionState& state) { state.owner()->gotoState(QByteArray(name)); };
}

Action nextSetting()
{
    return [](DetectionState& state) {
        DeviceDetector* detector = state.owner();
        detector->nextSerialSetting();
        if (!detector->isFailed())
            detector->selectStartState();
    };
}

// The unit is recognised and not supported.
Action refuse()
{
    return [](DetectionState& state) { state.owner()->fail(); };
}

Action createNimb(const char* device, const char* app, const char* family, bool checksums)
{
    return [=](DetectionState& state) {
        state.owner()->createNimbInterface(QString::fromLatin1(device), QString::fromLatin1(app),
                                           QString::fromLatin1(family), checksums);
    };
}

// A unit that names its device and application in the bracketed identity.
Action createNimbFromIdentity()
{
    return [](DetectionState& state) {
        state.owner()->createNimbInterface(QString::fromLatin1(state.bracketField('d')),
                                           QString::fromLatin1(state.bracketField('a')), QStringLiteral("nimbb"), true);
    };
}

Action createT3()
{
    return [](DetectionState& state) { state.owner()->createT3Interface(); };
}

Action createTarn()
{
    return [](DetectionState& state) { state.owner()->createTarnInterface(state.reply()); };
}

Action createTessel3()
{
    return [](DetectionState& state) { state.owner()->createTessel3Interface(state.reply()); };
}

Action createTerminal()
{
    return [](DetectionState& state) { state.owner()->createTerminalInterface(); };
}

// One row of the serial settings table as written below: a frame of data
// bits, parity letter and stop bits.
struct Row {
    int baud;
    const char* frame;
    unsigned kinds;
};

DetectionSerialSetting toSetting(const Row& row)
{
    SerialConfig config;
    config.baud = row.baud;
    config.dataBits = row.frame[0] - '0';
    config.parity = row.frame[1] == 'O' ? 3 : row.frame[1] == 'E' ? 2 : 0;
    config.stopBits = row.frame[2] - '0';
    return DetectionSerialSetting{config, row.kinds};
}

} // namespace

void DeviceDetector::installTable()
{
    DetectionState& start = addState(StartState, QByteArrayLiteral("\\\r\n"), kCrLf, 400);
    start.setClearing(kClearLine);
    start.addTransition(Nimb, equals("*\r\n"), goTo("CHECK_LEGACY_CHECKSUM"));
    start.addTransition(NimbAndLegacy, equals("?\r\n"), goTo("CHECK_LEGACY"));
    start.addTransition(NimbAndLegacy, equals("Unknown.\r\n"), goTo("CHECK_LEGACY_BSL"));
    start.addTransition(T3, matches("[>%]\r\n"), goTo("CHECK_T3"));
    start.addTransition(Any, garbled(), nextSetting());
    start.addTransition(Any, silent(), goTo("CHECK_T3"));

    DetectionState& changeBaud = addState("CHANGE_BAUD", QByteArray(), QByteArray(), 0);
    changeBaud.addTransition(Any, always(), nextSetting());

    DetectionState& legacyChecksum = addState("CHECK_LEGACY_CHECKSUM", QByteArrayLiteral("!6*36\r\n"), kCrLf, 500);
    legacyChecksum.addTransition(Nimb, beginsWith(kNimbHeader), createNimb("nimb", "clock", "nimb", true));

    DetectionState& legacy = addState("CHECK_LEGACY", QByteArrayLiteral("6"), kCrLf, 500);
    legacy.addTransition(Nimb, beginsWith(kNimbHeader), createNimb("nimb", "clock", "nimb", false));
    legacy.addTransition(Legacy, beginsWith("BITE,Version,"), refuse());
    legacy.addTransition(Nimb, equals("?\r\n"), goTo("DISABLE_ATE_MODE"));

    DetectionState& disableAte = addState("DISABLE_ATE_MODE", QByteArrayLiteral("!Mw\r\n"), kCrLf, 1000);
    disableAte.addTransition(Nimb, beginsWith("0x"), goTo(StartState));
    disableAte.addTransition(Nimb, equals("*\r\n"), goTo("DISABLE_ATE_MODE_CHECKSUM"));

    DetectionState& disableAteChecksum =
        addState("DISABLE_ATE_MODE_CHECKSUM", QByteArrayLiteral("!Mw*3A\r\n"), kCrLf, 1000);
    disableAteChecksum.addTransition(Nimb, beginsWith("0x"), goTo(StartState));

    DetectionState& bootLoader = addState("CHECK_LEGACY_BSL", QByteArrayLiteral("B\r\n"), kCrLf, 500);
    bootLoader.addTransition(Legacy, equals("Boot Loader V1.0.0.0\r\n"), refuse());
    bootLoader.addTransition(Nimb, equals("Boot Loader V0.0.1\r\n"), createNimb("nimb", "bsl", "nimb", false));
    bootLoader.addTransition(Nimb, equals("Boot Loader V0.0.3\r\n"), createNimb("nimbb", "bsl", "nimbb", false));

    DetectionState& t3 = addState("CHECK_T3", QByteArrayLiteral("\\{id?}"), kCrLf, 1000);
    t3.setClearing(kClearLine);
    t3.addTransition(Nimb, beginsWith("[=,d:nimb,a:clock,"), goTo("CHECK_NIMBA_CLOCK_V1_11"));
    t3.addTransition(Nimb, beginsWith("[=,d:nimbb"), createNimbFromIdentity());
    t3.addTransition(T3, beginsWith("[=,d:nimb,"), refuse());
    t3.addTransition(T3, beginsWith("[=,d:nimbb"), refuse());
    t3.addTransition(T3, equals("[!1]\r\n"), createT3());
    t3.addTransition(T3, matches("[>%]\r\n"), createT3());
    t3.addTransition(T3, matches("[=%]\r\n"), createT3());
    t3.addTransition(Any, garbled(), goTo("CHANGE_BAUD"));
    t3.addTransition(Tessel3, silent(), goTo("CHECK_TESSEL3"));
    t3.addTransition(Any, silent(), goTo("CHANGE_BAUD"));

    DetectionState& nimbClock = addState("CHECK_NIMBA_CLOCK_V1_11", QByteArrayLiteral("!M?\r\n"), kCrLf, 1000);
    nimbClock.addTransition(Nimb, equals("*\r\n"), createNimb("nimb", "clock", "nimb", true));
    nimbClock.addTransition(Nimb, matches("0x%\r\n"), createNimb("nimb", "clock", "nimb", false));

    // The instrument echoes the query, answers, and prompts with "> ".
    DetectionState& scpi = addState("CHECK_CS_STD", QByteArrayLiteral("\x11\x18*IDN?\r\n"), "> ", 1000);
    scpi.addTransition(Tarn, beginsWith("*IDN?\r\nKESTRELMOOR,Tarn"), createTarn());
    scpi.addTransition(Tarn, beginsWith("*IDN?\r\nQUELLSTAR  ,Tarn"), createTarn());
    scpi.addTransition(Tessel3, timedOut(), goTo("CHECK_TESSEL3"));
    scpi.addTransition(Any, timedOut(), goTo("CHANGE_BAUD"));

    // Command C03 to unit 00000 of the bus protocol.
    DetectionState& tessel3 = addState("CHECK_TESSEL3",
                                       QByteArrayLiteral("\x02"
                                                         "C03 00000\x03"),
                                       kEtx, 1000);
    tessel3.addTransition(Tessel3, contains("Cesium Standard"), createTessel3());
    tessel3.addTransition(Any, garbled(), goTo("CHANGE_BAUD"));
    tessel3.addTransition(Tessel3, matches("\x02%\x03"), goTo("CHANGE_BAUD"));
    tessel3.addTransition(Tessel3, beginsWith("\x02"), goTo("CHANGE_BAUD"));
    tessel3.addTransition(Any, timedOut(), goTo("CHANGE_BAUD"));

    DetectionState& terminal = addState("ACCEPT_TERMINAL", QByteArray(), QByteArray(), 0);
    terminal.addTransition(Terminal, always(), createTerminal());

    // The only valid detect hints.
    m_startStates = {
        {Nimb, StartState},
        {T3, "CHECK_T3"},
        {Nimb | T3, StartState},
        {Tarn, "CHECK_CS_STD"},
        {Nimb | Legacy | T3 | Tarn, StartState},
        {Terminal, "ACCEPT_TERMINAL"},
        {Tessel3, "CHECK_TESSEL3"},
        {TarnAndTessel3, "CHECK_CS_STD"},
        {Any, StartState},
    };
}

const QList<DetectionSerialSetting>& DeviceDetector::serialSettings()
{
    // Scan order. The fast rates of the framed protocol come first, then
    // the usual rates of the SCPI and bus units, then every other frame.
    static const Row rows[] = {
        {57600, "8N1", 7}, // 0
        {230400, "8N1", T3},
        {921600, "8N1", T3},
        {115200, "8N1", T3},
        {2400, "8N1", TarnAndTessel3},
        {9600, "8N1", TarnAndTessel3}, // 5
        {9600, "7O2", TarnAndTessel3},
        {38400, "8N1", Tessel3},
        {19200, "8N1", Tessel3},
        {4800, "8N1", TarnAndTessel3},
        {1200, "8N1", TarnAndTessel3}, // 10
        {600, "8N1", TarnAndTessel3},
        {300, "8N1", TarnAndTessel3},
        {38400, "7O2", Tessel3}, // 13
        {38400, "8O1", Tessel3},
        {38400, "8E1", Tessel3},
        {38400, "7O1", Tessel3},
        {38400, "7E1", Tessel3},
        {38400, "8N2", Tessel3},
        {38400, "7N2", Tessel3},
        {38400, "7E2", Tessel3}, // 20
        {19200, "7O2", Tessel3},
        {19200, "8O1", Tessel3},
        {19200, "8E1", Tessel3},
        {19200, "7O1", Tessel3},
        {19200, "7E1", Tessel3},
        {19200, "8N2", Tessel3},
        {19200, "7N2", Tessel3},
        {19200, "7E2", Tessel3}, // 28
        {9600, "8O1", TarnAndTessel3},
        {9600, "8E1", TarnAndTessel3}, // 30
        {9600, "7N1", Tarn},
        {9600, "7O1", TarnAndTessel3},
        {9600, "7E1", TarnAndTessel3},
        {9600, "8N2", TarnAndTessel3},
        {9600, "8O2", Tarn},
        {9600, "8E2", Tarn},
        {9600, "7N2", TarnAndTessel3},
        {9600, "7E2", TarnAndTessel3}, // 38
        {4800, "8O1", TarnAndTessel3},
        {4800, "8E1", TarnAndTessel3}, // 40
        {4800, "7N1", Tarn},
        {4800, "7O1", TarnAndTessel3},
        {4800, "7E1", TarnAndTessel3},
        {4800, "8N2", TarnAndTessel3},
        {4800, "8O2", Tarn},
        {4800, "8E2", Tarn},
        {4800, "7N2", TarnAndTessel3},
        {4800, "7O2", TarnAndTessel3},
        {4800, "7E2", TarnAndTessel3}, // 49
        {2400, "8O1", TarnAndTessel3},
        {2400, "8E1", TarnAndTessel3},
        {2400, "7N1", Tarn},
        {2400, "7O1", TarnAndTessel3},
        {2400, "7E1", TarnAndTessel3},
        {2400, "8N2", TarnAndTessel3},
        {2400, "8O2", Tarn},
        {2400, "8E2", Tarn},
        {2400, "7N2", TarnAndTessel3},
        {2400, "7O2", TarnAndTessel3},
        {2400, "7E2", TarnAndTessel3}, // 60
        {1200, "8O1", TarnAndTessel3},
        {1200, "8E1", TarnAndTessel3},
        {1200, "7N1", Tarn},
        {1200, "7O1", TarnAndTessel3},
        {1200, "7E1", TarnAndTessel3},
        {1200, "8N2", TarnAndTessel3},
        {1200, "8O2", Tarn},
        {1200, "8E2", Tarn},
        {1200, "7N2", TarnAndTessel3},
        {1200, "7O2", TarnAndTessel3},
        {1200, "7E2", TarnAndTessel3}, // 71
        {600, "8O1", TarnAndTessel3},
        {600, "8E1", TarnAndTessel3},
        {600, "7N1", Tarn},
        {600, "7O1", TarnAndTessel3},
        {600, "7E1", TarnAndTessel3},
        {600, "8N2", TarnAndTessel3},
        {600, "8O2", Tarn},
        {600, "8E2", Tarn},
        {600, "7N2", TarnAndTessel3},
        {600, "7O2", TarnAndTessel3},
        {600, "7E2", TarnAndTessel3}, // 82
        {300, "8O1", TarnAndTessel3},
        {300, "8E1", TarnAndTessel3},
        {300, "7N1", Tarn},
        {300, "7O1", TarnAndTessel3},
        {300, "7E1", TarnAndTessel3},
        {300, "8N2", TarnAndTessel3},
        {300, "8O2", Tarn},
        {300, "8E2", Tarn},
        {300, "7N2", TarnAndTessel3},
        {300, "7O2", TarnAndTessel3},
        {300, "7E2", TarnAndTessel3}, // 93
        {0, "8N1", 0},                // the end of the table
    };
    static const QList<DetectionSerialSetting> table = [] {
        QList<DetectionSerialSetting> settings;
        for (const Row& row : rows)
            settings.append(toSetting(row));
        return settings;
    }();
    return table;
}
