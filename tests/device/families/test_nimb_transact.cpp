// The Nimb request frame, the transaction and the raw command against the
// simulated unit over loopback TCP.

#include "NimbRig.h"

#include "qtvalue/QtValue.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QByteArray textOf(const kest::Value& value) { return value.isString() ? QtValue::toByteArray(value) : "<no text>"; }

bool loggedText(const NimbRig& rig, const QString& text)
{
    for (const NimbRig::Logged& line : rig.logged) {
        if (line.text == text)
            return true;
    }
    return false;
}

struct FrameCase {
    const char* command;
    QList<QByteArray> arguments;
    bool checksums;
    QByteArray wire;
};

TEST(NimbTransact, RequestsAreFramedAsTheUnitExpects)
{
    const FrameCase cases[] = {
        {" T ", {}, false, "!T?\r\n"},        {" T ", {}, true, "!T?*6b\r\n"},
        {"X", {"1", "0"}, false, "!X10\r\n"}, {"6", {}, false, "!6\r\n"},
        {"6", {}, true, "!6*36\r\n"},         {"^", {}, false, "!^\r\n"},
        {"d", {}, false, "!d?\r\n"},          {"!M?", {"ignored"}, false, "!M?\r\n"},
        {" ", {}, false, "! \r\n"},           {"\\{id?}", {"ignored"}, true, "\\{id?}"},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.command);
        NimbRig rig;
        ASSERT_TRUE(rig.start({}, "clock", c.checksums)) << rig.errorString().toStdString();
        rig.device()->command(c.command, c.arguments);
        EXPECT_EQ(rig.receivedSinceLastLook(), c.wire);
    }
}

TEST(NimbTransact, TimeRequestWaitsLongerThanOthers)
{
    NimbRig rig;
    ASSERT_TRUE(rig.start({"--set", "answer.T?=12:00:00", "--set", "answer.6=H"})) << rig.errorString().toStdString();
    ASSERT_TRUE(rig.control(QJsonObject{{"cmd", "scenario"}, {"name", "late:1500"}}));
    EXPECT_EQ(textOf(rig.device()->command(" T ", {})), "12:00:00");
    EXPECT_EQ(errorText(rig.device()->command("6", {})), "4 No response/timed out");
}

TEST(NimbTransact, MultiLineReplyEndsWithSilence)
{
    NimbRig rig;
    ASSERT_TRUE(rig.start({"--set", "line_gap_ms=40"})) << rig.errorString().toStdString();
    // Gaps shorter than the silence join the lines; on a loaded machine the
    // simulator's 40 ms gaps can stretch past the unit's 100 ms, so the
    // silence here is wider than any such stretch.
    rig.device()->setSilenceMs(2000);
    ASSERT_TRUE(rig.set("answer.FL", "one\r\ntwo\r\nthree"));
    EXPECT_EQ(textOf(rig.device()->command("!FL", {})), "one\r\ntwo\r\nthree");
    EXPECT_EQ(rig.receivedSinceLastLook(), "!FL\r\n");
}

TEST(NimbTransact, BootLoaderTakesBareLines)
{
    NimbRig rig;
    ASSERT_TRUE(rig.start({"--preset", "v3"}, "bsl", true)) << rig.errorString().toStdString();
    EXPECT_EQ(textOf(rig.device()->command("BN", {})), "Boot Loader V0.0.1");
    EXPECT_EQ(rig.receivedSinceLastLook(), "BN\r");
    rig.device()->command("=Please", {});
    EXPECT_EQ(rig.receivedSinceLastLook(), "!=Please\r");
}

TEST(NimbTransact, InvalidRawTextsNeverReachTheWire)
{
    const QByteArray texts[] = {"6!", "M?!", QByteArray("ab\x01", 3), "a\nb", "   ", "\t\r\n", "", "caf\xe9"};
    NimbRig rig;
    ASSERT_TRUE(rig.start({})) << rig.errorString().toStdString();
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(errorText(rig.device()->command(text, {})), "1 Invalid command");
    }
    EXPECT_EQ(rig.receivedSinceLastLook(), "");
    EXPECT_TRUE(rig.logged.isEmpty());
}

struct ReplyCase {
    const char* answer;
    bool checksums;
    QString result; // the text, or the error as errorText writes it
};

TEST(NimbTransact, RepliesAreCheckedAndCleaned)
{
    const ReplyCase cases[] = {
        {"12.5*18", false, "12.5"},
        {"12.5*18", true, "12.5"},
        {"12.5*19", false, "3 Bad checksum"},
        {"12.5*zz", true, "3 Bad checksum"},
        {"12.5", true, "12.5"},
        {"12.5", false, "12.5"},
        {"1\x01"
         "2\xe9"
         "3",
         false, "123"},
        {"<ab\rx", false, "<ab\rx"},
        {"Unknown.", false, "1 Invalid command"},
        {"Overflow in buffer", false, "1 Invalid command"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.answer);
        NimbRig rig;
        ASSERT_TRUE(rig.start({"--set", "reply_checksum=off"}, "clock", c.checksums))
            << rig.errorString().toStdString();
        ASSERT_TRUE(rig.set("answer.V", QString::fromLatin1(c.answer)));
        const kest::Value result = rig.device()->command("V", {});
        EXPECT_EQ(result.isError() ? errorText(result) : QString::fromLatin1(textOf(result)), c.result);
        EXPECT_TRUE(rig.announcements.isEmpty());
    }
}

TEST(NimbTransact, FirstChecksumDemandTurnsChecksumsOnAndRetries)
{
    NimbRig rig;
    ASSERT_TRUE(rig.start({"--preset", "v1"})) << rig.errorString().toStdString();
    EXPECT_EQ(textOf(rig.device()->command("6", {})).left(6), "Status");
    EXPECT_TRUE(rig.device()->checksums());
    EXPECT_TRUE(loggedText(rig, "Enabled client-side checksums; retrying..."));
    EXPECT_EQ(rig.receivedSinceLastLook(), "!6\r\n!6*36\r\n");
}

TEST(NimbTransact, SecondChecksumDemandFails)
{
    NimbRig rig;
    ASSERT_TRUE(rig.start({"--set", "answer.Q=*", "--set", "reply_checksum=off"})) << rig.errorString().toStdString();
    EXPECT_EQ(errorText(rig.device()->command("Q", {})), "3 Bad checksum");
    EXPECT_TRUE(rig.device()->checksums());
    EXPECT_EQ(rig.receivedSinceLastLook(), "!Q\r\n!Q*51\r\n");
}

TEST(NimbTransact, ChecksumSwitchesFollowTheUnit)
{
    NimbRig rig;
    ASSERT_TRUE(rig.start({})) << rig.errorString().toStdString();
    EXPECT_FALSE(rig.device()->command("MC", {}).isError());
    EXPECT_TRUE(rig.device()->checksums());
    EXPECT_TRUE(loggedText(rig, "Enabled client-side checksums"));
    EXPECT_FALSE(rig.device()->command("Mc", {}).isError());
    EXPECT_FALSE(rig.device()->checksums());
    EXPECT_TRUE(loggedText(rig, "Disabled client-side checksums"));
}

TEST(NimbTransact, AnnouncementInsideAReplyIsTakenOut)
{
    NimbRig rig;
    ASSERT_TRUE(rig.start({"--set", "answer.V=12.5"})) << rig.errorString().toStdString();
    ASSERT_TRUE(rig.control(QJsonObject{{"cmd", "announce"}, {"text", "ALARM 3"}, {"where", "inside"}}));
    EXPECT_EQ(textOf(rig.device()->command("V", {})), "12.5");
    EXPECT_EQ(rig.announcements, QList<QByteArray>{"ALARM 3"});
}

TEST(NimbTransact, AnnouncementSplitAcrossReadsArrivesWhole)
{
    NimbRig rig;
    ASSERT_TRUE(rig.start({"--set", "answer.V=12<ALARM 3>.5"})) << rig.errorString().toStdString();
    ASSERT_TRUE(rig.control(QJsonObject{{"cmd", "scenario"}, {"name", "split:80"}}));
    EXPECT_EQ(textOf(rig.device()->command("V", {})), "12.5");
    EXPECT_EQ(rig.announcements, QList<QByteArray>{"ALARM 3"});
}

TEST(NimbTransact, AnnouncementSplitAcrossTheDrainArrivesWhole)
{
    NimbRig rig;
    ASSERT_TRUE(rig.start({"--set", "answer.V=M 3>12.5"})) << rig.errorString().toStdString();
    ASSERT_TRUE(rig.control(QJsonObject{{"cmd", "inject"}, {"data", "<ALAR"}}));
    QThread::msleep(100); // the first half is in before the request
    EXPECT_EQ(textOf(rig.device()->command("V", {})), "12.5");
    EXPECT_EQ(rig.announcements, QList<QByteArray>{"ALARM 3"});
}

TEST(NimbTransact, BracketRepliesGiveTheirFields)
{
    using Fields = QMap<QString, QString>;
    const struct {
        const char* text;
        Fields fields;
    } cases[] = {
        {"[=,d:nimb,a:clock,v:1.2.3]", Fields{{"d", "nimb"}, {"a", "clock"}, {"v", "1.2.3"}}},
        {"[d:nimb]", Fields{}},
        {"k:v,,x:1:2,:z", Fields{{"k", "v"}}},
        {"[=k:1,k:2]", Fields{{"k", "2"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NimbInterface::parseBracketReply(QString::fromLatin1(c.text)), c.fields) << c.text;
}

} // namespace
