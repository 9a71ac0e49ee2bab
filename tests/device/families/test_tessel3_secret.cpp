// A frame whose unit field carries a secret: masked in the traffic lines,
// the connection's own log and the returned echo, unchanged on the wire.

#include "Tessel3Rig.h"

#include "../DeviceTestValues.h"

#include "MessageCapture.h"

#include "core/value/Status.h"

#include <gtest/gtest.h>

using namespace devtest;

namespace {

TEST(Tessel3Secret, TheSecretUnitShowsNowhereButOnTheWire)
{
    Tessel3Rig rig;
    ASSERT_TRUE(rig.start({"--set", "unit=31415"})) << qPrintable(rig.errorString());
    Tessel3Interface* device = rig.build();
    rig.receivedSinceLastLook();
    rig.values->setValue(QStringLiteral("connection.logComms"), kest::Value(true));

    MessageCapture capture;
    const QByteArray frame = Tessel3Interface::buildFrame("A15", "31415", "0");
    const kest::Value result = device->transact(frame, true, Tessel3Interface::UnitField::Secret);

    EXPECT_TRUE(sameResult(result, contentOf("\r\nA15 ***** 0\r\nOK\r\n"))) << text(result);
    EXPECT_EQ(rig.receivedSinceLastLook(), S + "A15 31415 0" + E);
    ASSERT_EQ(rig.lines.size(), 2);
    EXPECT_EQ(rig.lines.at(0).text, "[varden] << <STX>A15 ***** 0<ETX>");
    EXPECT_EQ(rig.lines.at(1).text, "[varden] >> <STX><CR><LF>A15 ***** 0<CR><LF>OK<CR><LF><ETX>");
    // The connection logged byte counts only, and is back to its usual self.
    const QStringList logged = capture.texts(QtInfoMsg);
    EXPECT_FALSE(logged.isEmpty());
    for (const QString& line : logged)
        EXPECT_FALSE(line.contains("31415")) << qPrintable(line);
    EXPECT_TRUE(logged.contains("wrote 13 bytes")) << qPrintable(logged.join('\n'));
    EXPECT_FALSE(rig.connection->isSensitive());

    // The same frame without the mark shows it.
    device->transact(frame, false);
    EXPECT_TRUE(capture.texts(QtInfoMsg).join('\n').contains("31415"));
}

TEST(Tessel3Secret, TheDeviceErrorIsFoundBeforeTheEchoIsMasked)
{
    Tessel3Rig rig;
    ASSERT_TRUE(rig.start({"--set", "factory_commands=A11", "--set", "factory_code=77777"}))
        << qPrintable(rig.errorString());
    Tessel3Interface* device = rig.build();
    const auto secretly = [device](const QByteArray& unit) {
        return device->transact(Tessel3Interface::buildFrame("A11", unit, ""), false,
                                Tessel3Interface::UnitField::Secret);
    };
    // A wrong code, echoed with '!'; the right one, echoed with '?' as A11
    // means nothing to the simulator.
    EXPECT_TRUE(sameResult(secretly("54321"), kest::Value::makeError(kest::StatusUnauthorized, "Invalid Unit ID")));
    EXPECT_TRUE(sameResult(secretly("77777"), kest::Value::makeError(kest::StatusInvalidCommand, "Invalid command")));
    // A device that echoes the secret in another place, too.
    ASSERT_TRUE(rig.respond("A11", {{S + "\r\nA11 77777 \r\nA11 77777 again\r\n" + E, 0}}));
    const kest::Value echoed = secretly("77777");
    EXPECT_TRUE(sameResult(echoed, contentOf("\r\nA11 ***** \r\nA11 ***** again\r\n"))) << text(echoed);
}

} // namespace
