// A Tessel3 unit over a serial line, and raw commands on a line that
// misbehaves: the reply comes through the device's own chatter, and a
// silent or noisy line ends in the transaction's own error, logged as this
// side's.

#include "Tessel3Rig.h"

#include "../DeviceTestValues.h"

#include "core/value/Status.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

using namespace devtest;

namespace {

const QString TimedOutLine = QStringLiteral("Client: [error 4: Response timed out]");

TEST(Tessel3Lines, ASerialUnitIsIdentifiedOnlyAtTheLinesBaud)
{
    // Ptys show only the baud and the stop bits; the data bits and the
    // parity cannot differ here.
    struct Case {
        const char* settings;
        QByteArray type;
    };
    for (const Case& c : {Case{"38400,8N1", "varden"}, Case{"9600,8N1", ""}}) {
        SCOPED_TRACE(c.settings);
        Tessel3Rig rig;
        ASSERT_TRUE(rig.startSerial(QString::fromLatin1(c.settings),
                                    {"--line", "38400,8N1", "--mismatch", "silent", "--set", "unit=00042"}))
            << qPrintable(rig.errorString());
        Tessel3Interface* device = rig.build();
        EXPECT_EQ(device->deviceType(), c.type);
        EXPECT_EQ(device->initialize(), !c.type.isEmpty());
        if (c.type.isEmpty())
            continue;
        EXPECT_EQ(device->unitId(), "00042");
        const kest::Value reply = device->command("a15 00042 0", {});
        EXPECT_TRUE(sameResult(reply, contentOf("\r\nA15 00042 0\r\nOK\r\n"))) << text(reply);
        EXPECT_EQ(rig.lines.size(), 2);
    }
}

qsizetype deviceWrites(const QList<SimProcess::Record>& transcript)
{
    return std::count_if(transcript.cbegin(), transcript.cend(),
                         [](const SimProcess::Record& r) { return !r.toDevice; });
}

TEST(Tessel3Lines, RawCommandsOnAFaultyLine)
{
    struct Case {
        const char* name;
        QStringList scenarios;
        kest::Value result;
        bool deviceLines; // the device's own lines were logged
    };
    const kest::Value ok = contentOf("\r\nA15 12345 0\r\nOK\r\n");
    const Case cases[] = {
        {"silent", {"silent"}, TimedOut, false},
        // Noise holds no line end: it is closed by the silence after it,
        // logged, and the next wait ends the transaction.
        {"garbage", {"garbage"}, TimedOut, true},
        {"chatter before a late reply", {"chatter:50", "late:400"}, ok, true},
        {"each reply twice", {"double"}, ok, false},
        {"replies in two writes", {"split:50"}, ok, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tessel3Rig rig;
        ASSERT_TRUE(rig.start()) << qPrintable(rig.errorString());
        Tessel3Interface* device = rig.build();
        const qsizetype spokenBefore = deviceWrites(rig.sim.transcript());
        for (const QString& scenario : c.scenarios)
            ASSERT_TRUE(rig.sim.control({{"cmd", "scenario"}, {"name", scenario}}));
        // Chatter queued after the late reply would only come behind it: let
        // the first unasked line go out before the request, however slowly
        // the simulator runs.
        if (c.scenarios.first().startsWith(QLatin1String("chatter"))) {
            QDeadlineTimer deadline(5000);
            while (deviceWrites(rig.sim.transcript()) == spokenBefore && !deadline.hasExpired())
                QThread::msleep(10);
            ASSERT_GT(deviceWrites(rig.sim.transcript()), spokenBefore);
        }

        const kest::Value result = device->command("A15 12345 0", {});
        EXPECT_TRUE(sameResult(result, c.result)) << text(result);
        EXPECT_EQ(!rig.linesAt(1).isEmpty(), c.deviceLines) << qPrintable(rig.linesAt(1).join('|'));
        const QStringList traffic = rig.linesAt(3);
        ASSERT_FALSE(traffic.isEmpty());
        EXPECT_EQ(traffic.first(), "[varden] << <STX>A15 12345 0<ETX>");
        if (result.isError())
            EXPECT_EQ(traffic.last(), TimedOutLine);
        else
            EXPECT_EQ(traffic.last(), "[varden] >> <STX><CR><LF>A15 12345 0<CR><LF>OK<CR><LF><ETX>");
        EXPECT_EQ(traffic.size(), 2);
    }
}

} // namespace
