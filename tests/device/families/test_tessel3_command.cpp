// Raw commands: the frame a typed text and its arguments make, the traffic
// lines in the session log, the failures logged for them, and the security
// poll that follows a security command.

#include "ProbeTessel3.h"
#include "Tessel3Rig.h"

#include "../DeviceTestValues.h"

#include "core/value/Status.h"
#include "device/LogEntry.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace devtest;

namespace {

const kest::Value InvalidCommand = kest::Value::makeError(kest::StatusInvalidCommand, "Invalid command");

struct CommandCase {
    const char* name;
    QByteArray text;
    QList<QByteArray> arguments;
    QByteArray frame;   // what the device receives
    kest::Value result; // the simulator's unit is 12345
};

TEST(Tessel3Command, TextAndArgumentsMakeTheFrame)
{
    const CommandCase cases[] = {
        {"code upper-cased, empty data kept", "c11 12345", {}, S + "C11 12345 " + E, InvalidCommand},
        {"arguments give data and unit",
         "C05",
         {"09600,8,N,1", "7"},
         S + "C05 00007 09600,8,N,1" + E,
         TimedOut}, // another unit's
        {"empty text", "", {}, S + "XXX 00000 " + E, InvalidCommand},
        {"a code shorter than three characters", "a1", {}, S + "XXX 00000 " + E, InvalidCommand},
        {"STX and ETX typed along",
         S + "a15 00000 0" + E,
         {},
         S + "A15 00000 0" + E,
         contentOf("\r\nA15 00000 0\r\nOK\r\n")},
        {"blanks around the text",
         "  a15 12345 1 2  ",
         {},
         S + "A15 12345 1 2" + E,
         contentOf("\r\nA15 12345 1 2\r\nOK\r\n")},
        {"a unit without data", "A15 12345", {}, S + "A15 12345 " + E, contentOf("\r\nA15 12345 \r\nOK\r\n")},
        {"too short for a unit", "A15 1234", {}, S + "A15 00000 " + E, contentOf("\r\nA15 00000 \r\nOK\r\n")},
        {"arguments trimmed, the unit cut to five",
         "A15 00000 0",
         {" 9 ", " 123456 "},
         S + "A15 12345 9" + E,
         contentOf("\r\nA15 12345 9\r\nOK\r\n")},
        {"an empty argument empties the data",
         "A15 12345 0",
         {""},
         S + "A15 12345 " + E,
         contentOf("\r\nA15 12345 \r\nOK\r\n")},
    };
    Tessel3Rig rig;
    ASSERT_TRUE(rig.start()) << qPrintable(rig.errorString());
    Tessel3Interface* device = rig.build();
    rig.receivedSinceLastLook();
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        const kest::Value result = device->command(c.text, c.arguments);
        EXPECT_TRUE(sameResult(result, c.result)) << text(result);
        EXPECT_EQ(rig.receivedSinceLastLook(), c.frame);
    }
}

TEST(Tessel3Command, OnlyRawCommandsWriteTrafficLines)
{
    Tessel3Rig rig;
    ASSERT_TRUE(rig.start()) << qPrintable(rig.errorString());
    Tessel3Interface* device = rig.build();

    EXPECT_TRUE(device->command("A15 12345 0", {}).isString());
    ASSERT_EQ(rig.lines.size(), 2);
    EXPECT_EQ(rig.lines.at(0).text, "[varden] << <STX>A15 12345 0<ETX>");
    EXPECT_EQ(rig.lines.at(1).text, "[varden] >> <STX><CR><LF>A15 12345 0<CR><LF>OK<CR><LF><ETX>");
    for (const LogLine& line : rig.lines) {
        EXPECT_EQ(line.attributes, LogAttributes::Device);
        EXPECT_EQ(line.verbosity, LogVerbosity::Info);
    }

    rig.lines.clear();
    EXPECT_TRUE(device->transact(Tessel3Interface::buildFrame("A15", "12345", "0"), false).isString());
    device->poll("anything");
    EXPECT_TRUE(rig.lines.isEmpty());

    // The device's own refusal is returned, not logged as a failure.
    EXPECT_TRUE(sameResult(device->command("A07", {}), InvalidCommand));
    EXPECT_EQ(rig.lines.size(), 2);
}

TEST(Tessel3Command, FailuresOfRawCommandsAreLoggedAsThisSidesOwn)
{
    Tessel3Rig rig;
    ASSERT_TRUE(rig.start()) << qPrintable(rig.errorString());
    Tessel3Interface* device = rig.build();
    ASSERT_TRUE(rig.respond("A08", {{S + "\r\nA08", 0}}));

    EXPECT_TRUE(sameResult(device->transact(Tessel3Interface::buildFrame("A08", "00000", ""), false), TimedOut));
    EXPECT_TRUE(rig.lines.isEmpty());

    EXPECT_TRUE(sameResult(device->command("A08", {}), TimedOut));
    ASSERT_EQ(rig.lines.size(), 2);
    EXPECT_EQ(rig.lines.at(0).text, "[varden] << <STX>A08 00000 <ETX>");
    EXPECT_EQ(rig.lines.at(1).text, "Client: [error 4: Response timed out]");
    EXPECT_EQ(rig.lines.at(1).attributes, LogAttributes::Device | LogAttributes::Error);
    EXPECT_EQ(rig.lines.at(1).verbosity, LogVerbosity::Info);
}

TEST(Tessel3Command, AnAbortEndsAWaitingTransactionAndAClosedLineCannotWrite)
{
    Tessel3Rig rig;
    ASSERT_TRUE(rig.start()) << qPrintable(rig.errorString());
    Tessel3Interface* device = rig.build();
    // A device that keeps talking without ever answering (the unit id is
    // no longer its own): the wait has no deadline, only the abort ends it.
    ASSERT_TRUE(rig.sim.control({{"cmd", "scenario"}, {"name", "chatter:50"}}));
    ASSERT_TRUE(rig.sim.control({{"cmd", "set"}, {"key", "unit"}, {"value", "99999"}}));

    std::thread aborter([&rig] {
        QThread::msleep(1500);
        rig.connection->abort();
    });
    const kest::Value result = device->command("A15 12345 0", {});
    aborter.join();
    EXPECT_TRUE(sameResult(result, kest::Value::makeError(kest::StatusCommunicationFailed, "Read failed")))
        << text(result);
    ASSERT_FALSE(rig.lines.isEmpty());
    EXPECT_EQ(rig.lines.back().text, "Client: [error 5: Read failed]");
    // The chatter was logged while the transaction waited.
    EXPECT_GE(rig.linesAt(1).size(), 3);

    rig.connection->close();
    rig.lines.clear();
    EXPECT_TRUE(sameResult(device->command("A15 12345 0", {}),
                           kest::Value::makeError(kest::StatusCommunicationFailed, "Write failed")));
    ASSERT_EQ(rig.lines.size(), 2);
    EXPECT_EQ(rig.lines.at(1).text, "Client: [error 5: Write failed]");
}

TEST(Tessel3Command, SecurityCommandsQueueASecurityPollOnUnitsWithSecurity)
{
    struct Case {
        const char* preset;
        QByteArray text;
        int polls;
    };
    const Case cases[] = {
        {"varden", "C08 00000 1", 1},
        {"varden", "c09", 1},
        {"varden", "C10", 0},
        {"hollin", "C08 00000 1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.constData());
        Tessel3Rig rig;
        ASSERT_TRUE(rig.start({"--preset", c.preset})) << qPrintable(rig.errorString());
        ProbeTessel3* device = rig.build<ProbeTessel3>();
        ParameterManager manager;
        manager.reset(device);
        ASSERT_TRUE(device->attach(&manager));
        device->command(c.text, {});
        // Not while the command runs, but after it has returned.
        EXPECT_EQ(device->securityRuns, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(device->securityRuns, c.polls);
    }
}

} // namespace
