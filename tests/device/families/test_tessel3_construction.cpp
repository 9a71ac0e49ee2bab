// Building a Tessel3 interface: the opening frame, identification by "D*2"
// with its retries, and what the identification reply decides.

#include "Tessel3Rig.h"

#include "../DevtestEnvironment.h"

#include "device/DeviceCreators.h"

#include <gtest/gtest.h>

namespace {

// Both frames carry the address 00000. A device that never gets an identification answer keeps
// 00000 as its unit id, as the retry test checks.
const QByteArray Opening = framed("A15 00000 0");
const QByteArray Identify = framed("D*2 00000 ");

TEST(Tessel3Construction, OpensTheBusThenIdentifies)
{
    Tessel3Rig rig;
    // The options change the simulator's unit id and stored text, which the identification reply
    // then carries.
    ASSERT_TRUE(rig.start({"--set", "unit=04711", "--set", "message=98765WXYZ"})) << qPrintable(rig.errorString());
    // The argument is kept as the device's probe reply, as checked below.
    Tessel3Interface* device = rig.build(QByteArrayLiteral("probe reply"));

    // The exact bytes show that construction sends one opening frame and one identification
    // request and nothing else.
    EXPECT_EQ(rig.receivedSinceLastLook(), Opening + Identify);
    EXPECT_EQ(device->unitId(), "04711");
    // Five digits of the stored text before the unit id.
    EXPECT_EQ(device->serialText(), "9876504711");
    EXPECT_EQ(device->deviceType(), "varden");
    EXPECT_EQ(device->app(), "clock");
    EXPECT_EQ(device->probeReply(), "probe reply");
    // initialize succeeds here because a device type was recognised; the model test shows it fails
    // whenever the type stays empty.
    EXPECT_TRUE(device->initialize());
    // Its own requests are no traffic for the session log.
    EXPECT_TRUE(rig.lines.isEmpty());
}

// One expected outcome per simulator setup: the type, the four capability flags, and the unit id
// and serial that identification yields.
struct ModelCase {
    const char* name;
    QStringList options;
    QByteArray type;
    bool hollin, telecom, security, factoryCode;
    QByteArray unitId, serial;
};

TEST(Tessel3Construction, TheModelCodeDecidesTypeAndFlags)
{
    // Model 400 gives "Hollinb" with only the Hollin flag, and 401 gives "varden" with telecom,
    // security and factory code. Model 402 or a non-numeric model gives no type and no flags. For
    // "digits", "00007" plus the unit id "12345" makes "0000712345". "1234ABCDE" has only four
    // leading digits, so its serial is the unit id alone.
    const ModelCase cases[] = {
        {"400", {"--set", "model=400"}, "Hollinb", true, false, false, false, "12345", "12345"},
        {"401", {"--set", "model=401"}, "varden", false, true, true, true, "12345", "12345"},
        {"402", {"--set", "model=402"}, "", false, false, false, false, "12345", "12345"},
        {"not a number", {"--set", "model=4X1"}, "", false, false, false, false, "12345", "12345"},
        // The stored text gives the serial only when it begins with five digits.
        {"four digits", {"--set", "message=1234ABCDE"}, "varden", false, true, true, true, "12345", "12345"},
        {"digits", {"--set", "message=000071234"}, "varden", false, true, true, true, "12345", "0000712345"},
        // A unit id that is not five digits is not taken.
        {"bad unit",
         {"--set", "unit=12A45", "--set", "message=55555----"},
         "varden",
         false,
         true,
         true,
         true,
         "00000",
         "5555500000"},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig per case keeps one case's simulator settings out of the next.
        Tessel3Rig rig;
        ASSERT_TRUE(rig.start(c.options)) << qPrintable(rig.errorString());
        Tessel3Interface* device = rig.build();
        EXPECT_EQ(device->deviceType(), c.type);
        EXPECT_EQ(device->isHollin(), c.hollin);
        EXPECT_EQ(device->hasTelecom(), c.telecom);
        EXPECT_EQ(device->hasSecurity(), c.security);
        EXPECT_EQ(device->hasFactoryCode(), c.factoryCode);
        EXPECT_EQ(device->unitId(), c.unitId);
        EXPECT_EQ(device->serialText(), c.serial);
        EXPECT_EQ(device->app(), c.type.isEmpty() ? QByteArray() : QByteArray("clock"));
        EXPECT_EQ(device->initialize(), !c.type.isEmpty());
    }
}

TEST(Tessel3Construction, IdentificationAsksAtMostThreeTimes)
{
    struct Case {
        int failures;
        int requests;
        QByteArray type;
    };
    // Each case lets the first failures identification requests go unanswered. One failure costs a
    // second request and two failures a third. With three or five failures the third request is
    // the last, and the type stays empty.
    for (const Case& c : {Case{1, 2, "varden"}, Case{2, 3, "varden"}, Case{3, 3, ""}, Case{5, 3, ""}}) {
        SCOPED_TRACE(c.failures);
        Tessel3Rig rig;
        ASSERT_TRUE(rig.start({"--set", QStringLiteral("identify_failures=%1").arg(c.failures)}))
            << qPrintable(rig.errorString());
        Tessel3Interface* device = rig.build();
        EXPECT_EQ(rig.receivedSinceLastLook(), Opening + Identify.repeated(c.requests));
        EXPECT_EQ(device->deviceType(), c.type);
        // Without an answer nothing is learnt.
        EXPECT_EQ(device->unitId(), c.type.isEmpty() ? "00000" : "12345");
    }
}

TEST(Tessel3Construction, TheDeviceTypeSelectsItsPackSegment)
{
    // The environment is set up and checked first. With the default simulator device the segment
    // is "devtest".
    DevtestEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    Tessel3Rig rig;
    ASSERT_TRUE(rig.start()) << qPrintable(rig.errorString());
    EXPECT_EQ(rig.build()->tagSegment(), QStringLiteral("devtest"));
}

TEST(Tessel3Construction, TheCreatorTableBuildsTheFamily)
{
    DeviceCreators creators;
    // Registering the Tessel3 creator fills only the tessel3 slot of the table; the other family
    // slots stay empty.
    registerTessel3Creator(creators);
    ASSERT_TRUE(creators.tessel3);
    EXPECT_FALSE(creators.nimb || creators.t3 || creators.tarn || creators.terminal);

    Tessel3Rig rig;
    ASSERT_TRUE(rig.start({"--preset", "hollin"})) << qPrintable(rig.errorString());
    // Calling the creator builds and identifies the device in one step: the opening and
    // identification frames are already sent by the last check.
    DeviceInterface* built = creators.tessel3(rig.values, rig.connection.get(), QByteArrayLiteral("Version 2.1"));
    rig.adopt(built);
    ASSERT_NE(rig.device(), nullptr);
    ASSERT_NE(qobject_cast<Tessel3Interface*>(built), nullptr);
    EXPECT_EQ(rig.device()->deviceType(), "Hollinb");
    EXPECT_EQ(rig.device()->probeReply(), "Version 2.1");
    EXPECT_EQ(rig.receivedSinceLastLook(), Opening + Identify);
}

} // namespace
