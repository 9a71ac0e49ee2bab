// The announcement buffer under a flood: a million announcements and one more.

#include "session/Session.h"
#include "session/SessionLog.h"

#include <gtest/gtest.h>

namespace {

struct SessionLogStoreTest : ::testing::Test {
    Session session{7};
    SessionLog* log = session.log();
};

// A message handler that drops everything, for the flood of echo lines.
struct QuietLog {
    QuietLog() : previous(qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {})) {}
    ~QuietLog() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

TEST_F(SessionLogStoreTest, TheMillionAndFirstAnnouncementEvictsTheOldest)
{
    QuietLog quiet;
    log->setVerbosity(0); // echoed, but no million rows
    for (int i = 0; i < 1000000; ++i)
        log->onAnnouncement(QByteArray::number(i));
    EXPECT_EQ(log->countAnnouncements(0), 1000000);
    log->onAnnouncement("last");
    EXPECT_EQ(log->countAnnouncements(0), 1000000);
    EXPECT_EQ(log->countAnnouncements(2), 1000000) << "number 1 went";
    QList<QByteArray> out;
    log->getAnnouncements(out, 1000001);
    EXPECT_EQ(out, (QList<QByteArray>{"last"}));
    log->getAnnouncements(out, 2);
    EXPECT_EQ(out.first(), QByteArray("1"));
}

} // namespace
