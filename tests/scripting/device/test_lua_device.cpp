// The Lua module Device over real device ports: an echo device that answers
// with what it received, the raw terminal on a loopback peer, and sessions
// without a port.

#include "DeviceSessions.h"
#include "EchoDevice.h"

#include "device/TerminalInterface.h"
#include "session/DevicePortController.h"
#include "session/SessionLog.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest/QTest>

namespace {

// Scripts report several results as one text: "nil,No port available,81".
constexpr char kShow[] = "local function show(...) local t = table.pack(...) for i = 1, t.n do t[i] = tostring(t[i]) "
                         "end return table.concat(t, ',', 1, t.n) end\n";

// The show helper is prepended to each script.
QString withShow(const QString& code) { return QString::fromLatin1(kShow) + code; }

// Gives an empty string for any value that is not an error.
std::string messageOf(const kest::Value& result) { return result.isError() ? result.errorMessage() : ""; }

// The echo devices write to the log from their ports' threads until the
// sessions are gone, which the fixture's base destroys: the log must go
// after it, so it is held by a base declared first.
struct EchoLogHolder {
    // Lives in a base class so it is destroyed after DeviceSessions.
    EchoLog echoLog;
};

class EchoSession : protected EchoLogHolder, public DeviceSessions
{
protected:
    // Members are built before the body runs, so the echo creator is already installed when
    // session 2 is opened and connected.
    EchoSession() : creators(echoLog) { echo = addConnectedSession(2, peer); }

    // The text of the script's result on the echo session.
    std::string onEcho(const QString& code) { return textOf(runOn(echo, withShow(code))); }

    EchoCreators creators;
    Loopback peer;
    Session* echo = nullptr;
};

TEST_F(EchoSession, CmdSendsItsArgumentsAsTexts)
{
    // Numbers and booleans arrive as text (true as 1, false as 0), and the nil is dropped.
    EXPECT_EQ(onEcho("return table.concat(Device():cmd('N', 1, 2.5, true, false, nil, 's'), '|')"), "N|1|2.5|1|0|s");

    const struct {
        const char* argument; // a Lua expression
        const char* sent;
    } cases[] = {
        {"100.0", "100"},
        {"0.1 + 0.2", "0.3"},
        {"1 / 3", "0.3333333333"},
        {"-0.5", "-0.5"},
        {"1e-12", "0"},
        {"12345678.87654321", "12345678.876543"},
        {"1e20", "1e+20"},
        {"2^32 + 5.0", "4294967301"},
        {"(1 << 32) + 5", "4294967301"},
        {"-7", "-7"},
        {"math.mininteger", "-9223372036854775808"},
        {"2^52", "4503599627370496"},
        {"2^52 + 2.0^53", "1.3510799e+16"},
        {"-123456.25", "-123456.25"},
        {"{}", ""},
        {"print", ""},
        {"'a \"b\" \\t'", "a \"b\" \t"},
    };
    // Each reply has two entries, the command and the one argument's text. A table or a function
    // still counts as an argument but is sent as empty text, so the count stays 2.
    for (const auto& c : cases) {
        const QString code = QStringLiteral("local r = Device():cmd('N', %1) return #r .. ':' .. r[2]").arg(c.argument);
        EXPECT_EQ(onEcho(code), std::string("2:") + c.sent) << c.argument;
    }
    // A nil in any place is left out; nothing else is.
    EXPECT_EQ(onEcho("return table.concat(Device():cmd('N', nil, nil, 'x', nil), '|')"), "N|x");
}

TEST_F(EchoSession, CallingAnObjectIsCallingItsCmd)
{
    EXPECT_EQ(onEcho("local d = Device() return table.concat(d('N', 1, 'x', 0.5), '|') .. ';' .. "
                     "table.concat(d:cmd('N', 1, 'x', 0.5), '|')"),
              "N|1|x|0.5;N|1|x|0.5");
}

TEST_F(EchoSession, PortMethodsReachTheDeviceAndReturnItsAnswers)
{
    // The address is spliced into the script so Lua compares it with the port's real address.
    EXPECT_EQ(onEcho("local d = Device() return show(d.isConnectable, d.address == '" + echo->device()->address() +
                     "', math.type(d.sid), d.sid)"),
              "true,true,integer,2");
    EXPECT_EQ(onEcho("local d = Device() return show(d:isConnected(), d:isConnecting(), d:isBusy())"),
              "true,false,false");
    EXPECT_EQ(onEcho("local v = Device():setParam('Freq', 5) return show(isVector(v), v)"), "true,5[Hz]");
    // Level is read-only, so the reply is its old 7 rather than 9.
    EXPECT_EQ(onEcho("return show(Device():setParam('Level', 9))"), "7") << "read-only keeps its value";
    EXPECT_EQ(onEcho("return show(Device():setParam('Nope', 1))"), "nil,Unknown parameter Nope,100");
    EXPECT_EQ(onEcho("return show(Device():poll('fast'))"), "");
    EXPECT_EQ(onEcho("return show(Device():metaCmd('fail', 1))"), "nil,Refused,44");
    EXPECT_EQ(onEcho("return show(Device():metaCmd('nothing'))"), "nil,Invalid meta command,1");
    EXPECT_EQ(onEcho("return show(Device():metaCmd('terminal:blockingRead', 1, 100))"), "nil,Invalid meta command,1");
    EXPECT_EQ(onEcho("local i = Device():info() return show(i.type, i.serial)"), "echo,E-1");
    // The port's own polls (of other groups) may come at any time.
    const QStringList scripted = echoLog.calls().filter(QRegularExpression(QStringLiteral("^(set|meta):|^poll:fast$")));
    EXPECT_EQ(scripted, (QStringList{"set:Freq=5[Hz]", "poll:fast", "meta:fail"}));

    // The failure happens in the port thread after the script has its true.
    EXPECT_EQ(onEcho("return show(Device():metaCmdAsync('fail'))"), "true");
    // The first meta:fail came from the synchronous call above; the asynchronous one makes the
    // second.
    EXPECT_TRUE(waitUntil([&] { return echoLog.calls().count(QStringLiteral("meta:fail")) == 2; }));
}

TEST_F(EchoSession, NamesMustBeStrings)
{
    for (const char* call : {"cmd({})", "cmd()", "metaCmd(true)", "metaCmdAsync()", "setParam({}, 1)", "poll(nil)"}) {
        const std::string message = messageOf(runOn(echo, QStringLiteral("Device():%1").arg(call)));
        // Lua counts a method's arguments after the object.
        const std::string name = QString::fromLatin1(call).section(u'(', 0, 0).toStdString();
        // The message must start with the expected text. Numbering starts at 1 after the object,
        // so the name is argument #1.
        EXPECT_EQ(message.rfind("bad argument #1 to '" + name + "' (not a string)", 0), 0u) << call << ": " << message;
    }
}

TEST_F(EchoSession, AnnouncementsAreReadBySequenceNumber)
{
    const std::string read = onEcho("local d, e = Device(), Device()\n"
                                    "local out = {#d:getLog(), d:getLogLen(), math.type(d.logId)}\n"
                                    "d:metaCmd('announce', 'one', 'two', 'three')\n"
                                    "local waited = 0\n"
                                    "while d:getLogLen() < 3 and waited < 10000 do sleep(10) waited = waited + 10 end\n"
                                    "out[#out + 1] = d:getLogLen()\n"
                                    "out[#out + 1] = table.concat(d:takeLog(), '+')\n"
                                    "out[#out + 1] = #d:getLog()\n"
                                    "out[#out + 1] = math.type(d.logId)\n"
                                    "out[#out + 1] = table.concat(e:getLog(), '+')\n"
                                    "e:clearLog()\n"
                                    "out[#out + 1] = e:getLogLen()\n"
                                    "d.logId = 2\n"
                                    "out[#out + 1] = table.concat(d:getLog(), '+')\n"
                                    "d.logId = 'x'\n"
                                    "out[#out + 1] = d:getLogLen()\n"
                                    "return table.concat(out, ',')");
    // Traced: d and e start empty (0, 0, integer). After three announcements d reads 3. takeLog
    // returns all three and leaves d empty, and logId turns float. e still sees all three because
    // each object keeps its own position. clearLog empties e. logId 2 makes d read two+three.
    // logId 'x' gives a length of 3.
    EXPECT_EQ(read, "0,0,integer,3,one+two+three,0,float,one+two+three,0,two+three,3");
    // An object made later starts after what is there.
    EXPECT_EQ(onEcho("local d = Device() return show(d.logId, d:getLogLen())"), "4,0");
}

TEST_F(EchoSession, TheDevicesLinesAndAnnouncementsReachTheSessionLog)
{
    const qsizetype first = echo->log()->entries().size();
    EXPECT_EQ(onEcho("local d = Device() d:metaCmd('say', 'traffic') d:metaCmd('announce', '>alarm') "
                     "local waited = 0 "
                     "while d:getLogLen() < 1 and waited < 10000 do sleep(10) waited = waited + 10 end "
                     "return show(d:getLogLen())"),
              "1");
    QList<LogLine> device;
    // Only entries with the 0x08 attribute bit count as device lines here.
    for (const LogEntry& entry : echo->log()->entries().mid(first)) {
        if (entry.attributes & 0x08)
            device.append({entry.text, entry.attributes, entry.verbosity});
    }
    EXPECT_EQ(device, (QList<LogLine>{{"traffic", 0x08, 2}, {">alarm", 0x08, 2}}));
}

TEST_F(EchoSession, DisconnectAndConnectFollowThePort)
{
    // The first disconnect answers true. The loop waits for the port to drop, and the second
    // disconnect answers false.
    EXPECT_EQ(onEcho("local d = Device() local off = d:disconnect()\n"
                     "local waited = 0\n"
                     "while d:isConnected() and waited < 10000 do sleep(10) waited = waited + 10 end\n"
                     "return show(off, d:isConnected(), d:disconnect())"),
              "true,false,false");
    EXPECT_EQ(onEcho("local d = Device() return show(d:cmd('x'))"), "nil,Not connected,81");
    // The first connect answers true; a second one right after answers false.
    EXPECT_EQ(onEcho("local d = Device() return show(d:connect(), d:connect())"), "true,false");
}

using PortlessSession = DeviceSessions;

TEST_F(PortlessSession, ASessionWithoutPortAnswersNoPortAvailable)
{
    // Runs on the fixture's default session, which has no port.
    const auto show = [&](const char* code) { return textOf(run(withShow(QString::fromLatin1(code)))); };
    EXPECT_EQ(show("local d = Device() return show(d.isConnectable, d.address, d.sid)"), "false,nil,1");
    for (const char* call : {"cmd('x', 1)", "metaCmd('x')", "metaCmdAsync('x')", "setParam('Freq', 1)",
                             "metaCmd('terminal:blockingRead', 4, 100)"}) {
        EXPECT_EQ(show((std::string("return show(Device():") + call + ")").c_str()), "nil,No port available,81")
            << call;
    }
    EXPECT_EQ(show("return show(Device():poll('g'))"), "");
    EXPECT_EQ(show("local d = Device() return show(d:isConnected(), d:isConnecting(), d:isBusy())"),
              "false,false,false");
    EXPECT_EQ(show("local d = Device() return show(d:connect(), d:disconnect(), next(d:info()))"), "false,false,nil");
}

TEST_F(PortlessSession, MisuseRaisesErrors)
{
    addSession(5);
    // Adding and then removing session 5 makes that id invalid for the cases below.
    host.removeSession(5);
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"Device().cmd('x')", "lua: error: Colon operator required"},
        {"Device().getLogLen()", "lua: error: Colon operator required"},
        {"Device.api.isConnected()", "lua: error: Colon operator required"},
        {"setmetatable({sid = 5}, Device.mt):cmd('x')", "lua: error: Invalid session id: 5"},
        {"setmetatable({sid = 5}, Device.mt):getLog()", "lua: error: Invalid session id: 5"},
        {"setmetatable({sid = 5}, Device.mt):poll('g')", "lua: error: Invalid session id: 5"},
        {"setmetatable({sid = 5}, Device.mt):metaCmd('terminal:blockingRead', 1, 10)",
         "lua: error: Invalid session id: 5"},
        {"setmetatable({}, Device.mt):isBusy()", "lua: error: Invalid session id: 0"},
        {"Device.new('x')", "lua: error: Expected Session"},
        {"Device.new(1.5)", "lua: error: Expected Session"},
        {"Device.new(nil)", "lua: error: Expected Session"},
        {"Device.new({sid = 'one'})", "lua: error: Expected Session"},
        {"Device():metaCmd('terminal:blockingRead', 4)",
         "lua: error: metaCmd('terminal:blockingRead'): expected (count, timeout)"},
        {"Device():metaCmd('terminal:blockingRead', 'x', 10)",
         "lua: error: metaCmd('terminal:blockingRead'): expected (count, timeout)"},
    };
    for (const auto& c : cases) {
        const std::string message = messageOf(run(QString::fromLatin1(c.code)));
        EXPECT_EQ(message.substr(0, std::strlen(c.message)), c.message) << c.code << ": " << message;
    }
    const auto show = [&](const char* code) { return textOf(run(withShow(QString::fromLatin1(code)))); };
    // An unknown or removed session id gives nil rather than an error.
    EXPECT_EQ(show("return show(Device.new(99), Device(5), Device.new(0))"), "nil,nil,nil");
    EXPECT_EQ(show("return show(Device(1).sid, Device:new().sid, Device.new{sid = 1}.sid, device.sid)"), "1,1,1,1");
    // Assigning a new key to an object is dropped; existing ones change.
    EXPECT_EQ(show("local d = Device() d.extra = 1 d.sid = 5 return show(d.extra, d.sid)"), "nil,5");
}

class TerminalSession : public DeviceSessions
{
protected:
    TerminalSession()
    {
        // The real terminal creator is installed before session 3 opens on the peer.
        registerTerminalCreator(installedDeviceCreators());
        terminal = addConnectedSession(3, peer);
    }

    // Whether a script holds the terminal's session: a call into it, such
    // as a read that waits, keeps it from being deleted meanwhile.
    bool sessionHeld()
    {
        // A read lock held by a script makes the write attempt fail.
        if (!terminal->lifetimeLock().tryLockForWrite())
            return true;
        terminal->lifetimeLock().unlock();
        return false;
    }

    Loopback peer;
    Session* terminal = nullptr;
};

TEST_F(TerminalSession, BlockingReadWaitsForBytesOrTheTimeOut)
{
    // A count of 0 answers nil even with a long timeout.
    EXPECT_EQ(textOf(runOn(terminal, withShow("return show(Device():metaCmd('terminal:blockingRead', 0, 60000))"))),
              "nil");
    // Nothing comes: nil once the time is up.
    const std::string quiet = textOf(
        runOn(terminal, withShow("local t = os.counter() local r = Device():metaCmd('terminal:blockingRead', 10, 500) "
                                 "return show(r, os.counter() - t)")));
    ASSERT_EQ(quiet.substr(0, 4), "nil,") << quiet;
    const int waited = std::stoi(quiet.substr(4));
    EXPECT_GE(waited, 450);
    // The 500 ms wait must really pass, but within a wide upper bound.
    EXPECT_LT(waited, 5000);

    // Bytes that come while it waits end the wait.
    const int id = start(terminal, withShow("local t = os.counter() local r = "
                                            "Device():metaCmd('terminal:blockingRead', 3, 20000) "
                                            "return show(r, os.counter() - t)"));
    ASSERT_NE(id, 0);
    // The waiting read keeps its session from being deleted.
    ASSERT_TRUE(waitUntil([&] { return sessionHeld(); }));
    peer.send("hello");
    const std::string got = textOf(finish(id));
    ASSERT_EQ(got.substr(0, 4), "hel,") << got;
    EXPECT_LT(std::stoi(got.substr(4)), 10000) << "it returned when the bytes came";
    // Succeeds only if the finished read released its hold on the session.
    ASSERT_TRUE(terminal->lifetimeLock().tryLockForWrite()) << "let go once the read returned";
    terminal->lifetimeLock().unlock();
    // The rest waits in the terminal for the next read.
    EXPECT_EQ(textOf(runOn(terminal, QStringLiteral("return Device():metaCmd('terminal:blockingRead', 10, 0)"))), "lo");
}

TEST_F(TerminalSession, AKilledReadEndsWithinAboutASecond)
{
    const int id = start(terminal, QStringLiteral("return Device():metaCmd('terminal:blockingRead', 1, 60000)"));
    ASSERT_NE(id, 0);
    // Waits until the task is listed and holds the session before the abort, so the abort hits a
    // read already in progress.
    ASSERT_TRUE(waitUntil([&] { return manager.rowCount() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return sessionHeld(); })) << "the read never began";
    QElapsedTimer timer;
    timer.start();
    manager.abortTask(id);
    const kest::Value result = finish(id);
    EXPECT_LT(timer.elapsed(), 5000);
    // The aborted task's result is an error naming its id.
    EXPECT_EQ(messageOf(result), "Task [" + std::to_string(id) + "] aborted");
}

TEST_F(TerminalSession, AReadOnAPortThatIsNotConnectedFailsAtOnce)
{
    Loopback silent;
    // The silent peer never accepts, so session 4's port is opened but never connected.
    Session* idle = addPortSession(4, silent);
    EXPECT_EQ(textOf(runOn(idle, withShow("return show(Device():metaCmd('terminal:blockingRead', 1, 60000))"))),
              "nil,Not connected,81");
}

} // namespace
