#include "app/DateConverter.h"

#include <QLocale>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QDateTime utcAt(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm, ss), Qt::UTC);
}

struct MjdCase {
    int mjd;
    int seconds;
    QDateTime expected; // invalid: no valid time
};

TEST(DateConverter, MjdToDateTime)
{
    const MjdCase cases[] = {
        {58849, 0, utcAt(2020, 1, 1)},
        {58849, 3723, utcAt(2020, 1, 1, 1, 2, 3)},
        {58849, 86399, utcAt(2020, 1, 1, 23, 59, 59)},
        {58849, 86400, utcAt(2020, 1, 2)}, // a leap second reported as second 86400
        {58849, 172799, utcAt(2020, 1, 2, 23, 59, 59)},
        {0, 0, utcAt(1858, 11, 17)},
        {-1, 0, utcAt(1858, 11, 16)},
        {40587, 0, utcAt(1970, 1, 1)},
        {58849, -1, QDateTime()},
        {58849, 172800, QDateTime()},
        {58849, std::numeric_limits<int>::max(), QDateTime()},
        {58849, std::numeric_limits<int>::min(), QDateTime()},
    };
    for (const auto& c : cases) {
        const QDateTime got = DateConverter::convertMJDtoDate(c.mjd, c.seconds);
        if (!c.expected.isValid()) {
            EXPECT_FALSE(got.isValid()) << c.mjd << " " << c.seconds;
            continue;
        }
        ASSERT_TRUE(got.isValid()) << c.mjd << " " << c.seconds;
        EXPECT_EQ(got, c.expected) << c.mjd << " " << c.seconds;
        EXPECT_EQ(got.timeSpec(), Qt::UTC) << c.mjd << " " << c.seconds;
    }
    EXPECT_EQ(DateConverter::convertMJDtoDate(58849), utcAt(2020, 1, 1));
    // The extremes of the day count stay valid dates.
    EXPECT_TRUE(DateConverter::convertMJDtoDate(std::numeric_limits<int>::max()).isValid());
    EXPECT_TRUE(DateConverter::convertMJDtoDate(std::numeric_limits<int>::min()).isValid());
}

TEST(DateConverter, DateTimeToMjdUsesTheUtcDate)
{
    EXPECT_EQ(DateConverter::convertDateToMJD(utcAt(2020, 1, 1)), 58849);
    EXPECT_EQ(DateConverter::convertDateToMJD(utcAt(2020, 1, 1, 23, 59, 59)), 58849);
    // 00:30 one hour east of UTC is 23:30 UTC of the day before.
    const QDateTime east(QDate(2020, 1, 1), QTime(0, 30), Qt::OffsetFromUTC, 3600);
    EXPECT_EQ(DateConverter::convertDateToMJD(east), 58848);
    const QDateTime west(QDate(2019, 12, 31), QTime(23, 30), Qt::OffsetFromUTC, -3600);
    EXPECT_EQ(DateConverter::convertDateToMJD(west), 58849);
    EXPECT_EQ(DateConverter::convertDateToMJD(utcAt(1858, 11, 17)), 0);
    EXPECT_EQ(DateConverter::convertDateToMJD(utcAt(1858, 11, 16)), -1);
    EXPECT_EQ(DateConverter::convertDateToMJD(QDateTime()), 0);

    for (int mjd : {-400000, -1, 0, 1, 40587, 51544, 58849, 60000, 2000000}) {
        EXPECT_EQ(DateConverter::convertDateToMJD(DateConverter::convertMJDtoDate(mjd, 0)), mjd);
        EXPECT_EQ(DateConverter::convertDateToMJD(DateConverter::convertMJDtoDate(mjd, 86400)), mjd + 1);
    }
}

TEST(DateConverter, StartsAtTheCurrentLocalTime)
{
    const QDateTime before = QDateTime::currentDateTime();
    DateConverter dc;
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_EQ(dc.date().timeSpec(), Qt::LocalTime);
    EXPECT_LE(before, dc.date());
    EXPECT_LE(dc.date(), after);
}

TEST(DateConverter, SetMjdUpdatesEveryView)
{
    DateConverter dc;
    dc.setMJD(58849, 0);
    EXPECT_EQ(dc.utc(), utcAt(2020, 1, 1));
    EXPECT_EQ(dc.utcTimeString(), QStringLiteral("00:00:00"));
    EXPECT_EQ(dc.mjd(), 58849);

    dc.setMJD(58849, 86400);
    EXPECT_EQ(dc.utc(), utcAt(2020, 1, 2));
    EXPECT_EQ(dc.utcTimeString(), QStringLiteral("00:00:00"));
    EXPECT_EQ(dc.mjd(), 58850);

    dc.setMJD(60000, 45296);
    EXPECT_EQ(dc.utcTimeString(), QStringLiteral("12:34:56"));
    EXPECT_EQ(dc.mjd(), 60000);
    EXPECT_EQ(dc.utc().timeSpec(), Qt::UTC);
    EXPECT_EQ(dc.ltz().timeSpec(), Qt::LocalTime);
    EXPECT_EQ(dc.ltz(), dc.utc());                 // the same instant
    EXPECT_EQ(dc.ltz().time(), QTime(13, 34, 56)); // TZ=Europe/Berlin (set by ctest)

    dc.setMJD(58849);
    EXPECT_EQ(dc.utc(), utcAt(2020, 1, 1));
}

TEST(DateConverter, TextsUseTheDefaultLocaleLongFormat)
{
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    DateConverter dc;
    dc.setMJD(58849, 3723);
    EXPECT_EQ(dc.utcString(), QStringLiteral("Wednesday, 1 January 2020 01:02:03 UTC"));
    // ctest runs this test with TZ=Europe/Berlin.
    EXPECT_EQ(dc.ltzString(), QStringLiteral("Wednesday, 1 January 2020 02:02:03 CET"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(dc.utcString(), QStringLiteral("Mittwoch, 1. Januar 2020 01:02:03 UTC"));
    QLocale::setDefault(saved);
}

// The UTC text of an instant reads the UTC wall clock, also in the hour after
// a daylight-saving change of the machine's zone (Berlin in this test), and
// whatever time spec the instant was given in.
TEST(DateConverter, UtcTextIsTheInstantInUtc)
{
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    struct Case {
        QDateTime instant;
        QString expected;
    };
    const Case cases[] = {
        {utcAt(2026, 3, 29, 1, 30), QStringLiteral("Sunday, 29 March 2026 01:30:00 UTC")},
        {utcAt(2026, 10, 25, 1, 30), QStringLiteral("Sunday, 25 October 2026 01:30:00 UTC")},
        {utcAt(2026, 10, 25, 1, 30).toLocalTime(), QStringLiteral("Sunday, 25 October 2026 01:30:00 UTC")},
        {utcAt(1970, 1, 1), QStringLiteral("Thursday, 1 January 1970 00:00:00 UTC")},
        {QDateTime(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateConverter::utcText(c.instant), c.expected) << c.instant.toString(Qt::ISODateWithMs).toStdString();
    QLocale::setDefault(saved);
}

TEST(DateConverter, EmitsOnlyOnARealChange)
{
    DateConverter dc;
    QSignalSpy spy(&dc, &DateConverter::dateChanged);

    dc.setMJD(58849, 0);
    EXPECT_EQ(spy.count(), 1);
    dc.setMJD(58849, 0); // the same instant
    EXPECT_EQ(spy.count(), 1);
    dc.setDate(QDateTime(QDate(2020, 1, 1), QTime(1, 0), Qt::OffsetFromUTC, 3600)); // same instant, other zone
    EXPECT_EQ(spy.count(), 1);
    dc.setDate(QDateTime()); // invalid
    EXPECT_EQ(spy.count(), 1);
    dc.setMJD(58849, -1);
    dc.setMJD(58849, 172800);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(dc.utc(), utcAt(2020, 1, 1)); // none of these changed the date

    dc.setDate(utcAt(2020, 1, 1).addMSecs(1)); // one millisecond is a change
    EXPECT_EQ(spy.count(), 2);
    dc.setMJD(58849, 0);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(dc.date(), utcAt(2020, 1, 1));
}

TEST(DateConverter, PropertiesQmlBindsTo)
{
    const QMetaObject& mo = DateConverter::staticMetaObject;
    const int classInfo = mo.indexOfClassInfo("QML.Element");
    ASSERT_GE(classInfo, 0);
    EXPECT_STREQ(mo.classInfo(classInfo).value(), "auto");
    EXPECT_LT(mo.indexOfClassInfo("QML.Creatable"), 0); // QML may create it

    const struct {
        const char* name;
        bool writable;
    } props[] = {{"date", true},       {"ltz", false},           {"ltzString", false}, {"utc", false},
                 {"utcString", false}, {"utcTimeString", false}, {"mjd", false}};
    EXPECT_EQ(mo.propertyCount() - mo.propertyOffset(), int(std::size(props)));
    for (const auto& p : props) {
        const int i = mo.indexOfProperty(p.name);
        ASSERT_GE(i, 0) << p.name;
        const QMetaProperty mp = mo.property(i);
        EXPECT_EQ(mp.isWritable(), p.writable) << p.name;
        EXPECT_EQ(mp.notifySignal().name(), QByteArray("dateChanged")) << p.name;
    }
    for (const char* method : {"setMJD(int,int)", "setMJD(int)", "convertDateToMJD(QDateTime)",
                               "convertMJDtoDate(int,int)", "convertMJDtoDate(int)"})
        EXPECT_GE(mo.indexOfMethod(method), 0) << method;
}

} // namespace
