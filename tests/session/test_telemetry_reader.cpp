// Reading telemetry files: the dispatch by suffix, the failures, and the
// operations the format readers fill the telemetry with.

#include "core/units/Unit.h"
#include "session/Telemetry.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetryReader.h"
#include "session/TelemetrySeries.h"
#include "tests/support/MessageCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

kest::Unit unit(const char* text)
{
    kest::Unit u;
    EXPECT_TRUE(kest::Unit::parse(text, int(std::strlen(text)), u)) << text;
    return u;
}

QString makeFile(const QTemporaryDir& dir, const char* name)
{
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1,2\n");
    return path;
}

// Installs a reader for one suffix while it lives.
struct ScopedFormat {
    ScopedFormat(const char* name, TelemetryReader::FormatReader reader)
        : suffix(QString::fromUtf8(name))
        , previous(TelemetryReader::setFormatReader(suffix, reader))
    {}
    ~ScopedFormat() { TelemetryReader::setFormatReader(suffix, previous); }
    QString suffix;
    TelemetryReader::FormatReader previous;
};

TEST(TelemetryReader, FailuresGiveTheirCodeAndLeaveNoTelemetry)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("folder.csv"));
    ScopedFormat failing("phd", [](TelemetryReader& reader, QFile&) {
        reader.appendLogEntry(LogEntry{1, 0, 2, QStringLiteral("stored")});
        return 303;
    });
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), dir.filePath(QStringLiteral("device.csv"))));
    const struct {
        QString path;
        int status;
        const char* why;
    } cases[] = {
        {makeFile(dir, "data.txt"), 27, "Invalid file format"},
        {makeFile(dir, "data.csv.bak"), 27, "Invalid file format"},
        {dir.filePath(QStringLiteral("missing.otd")), 26, "File not found"},
        {dir.filePath(QStringLiteral("folder.csv")), 26, "Not a regular file"},
        {dir.filePath(QStringLiteral("device.csv")), 26, "Not a regular file"},
        {makeFile(dir, "run.phd"), 303, kest::errorText(303)},
    };
    for (const auto& c : cases) {
        TelemetryReader reader;
        MessageCapture capture;
        EXPECT_EQ(reader.read(c.path), c.status) << c.path.toStdString();
        EXPECT_EQ(reader.status(), c.status);
        EXPECT_EQ(reader.errorText(), QString::fromUtf8(c.why)) << c.path.toStdString();
        EXPECT_EQ(capture.count(QtCriticalMsg, QStringLiteral("Telemetry: Failed to load ") + c.path), 1);
        EXPECT_EQ(reader.telemetry(), nullptr);
        EXPECT_EQ(reader.takeTelemetry(), nullptr);
    }
}

// A FIFO named as a telemetry file is refused without being opened: opened
// for reading it would wait for a writer, holding the file thread, and the
// program that waits for that thread as it ends, for good. A link to a
// regular file still opens.
TEST(TelemetryReader, AFifoIsRefusedWithoutWaitingForAWriter)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("capture.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::atomic<int> status{-1};
    QString why;
    std::thread reading([&] {
        MessageCapture quiet;
        TelemetryReader reader;
        const int s = reader.read(fifo);
        why = reader.errorText();
        status = s;
    });
    QElapsedTimer waited;
    waited.start();
    while (status == -1 && waited.elapsed() < 60000)
        QThread::msleep(10);
    if (status == -1) {
        // A writer lets the read end, so that the test does.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    reading.join();
    EXPECT_EQ(status, kest::StatusFileNotFound);
    EXPECT_EQ(why, QStringLiteral("Not a regular file"));

    const QString target = makeFile(dir, "real.csv");
    const QString link = dir.filePath(QStringLiteral("link.csv"));
    ASSERT_TRUE(QFile::link(target, link));
    ScopedFormat csv("csv", [](TelemetryReader&, QFile& file) { return file.readAll() == "1,2\n" ? 0 : 303; });
    TelemetryReader reader;
    EXPECT_EQ(reader.read(link), kest::StatusOk);
    EXPECT_TRUE(reader.errorText().isEmpty());
}

TEST(TelemetryReader, ChoosesTheReaderByTheEndingInAnyCase)
{
    QTemporaryDir dir;
    static QStringList calls;
    calls.clear();
    ScopedFormat otdb("otdb", [](TelemetryReader&, QFile&) {
        calls.append(QStringLiteral("otdb"));
        return 0;
    });
    ScopedFormat otd("otd", [](TelemetryReader&, QFile&) {
        calls.append(QStringLiteral("otd"));
        return 0;
    });
    ScopedFormat qxd("qxd", [](TelemetryReader&, QFile& file) {
        calls.append(QStringLiteral("qxd:") + QString::fromUtf8(file.readAll()));
        return 0;
    });
    for (const char* name : {"DATA.OTDB", "a.otd", "b.Qxd"}) {
        TelemetryReader reader;
        EXPECT_EQ(reader.read(makeFile(dir, name)), 0) << name;
    }
    EXPECT_EQ(calls, (QStringList{"otdb", "otd", "qxd:1,2\n"}));
}

TEST(TelemetryReader, ProgressIsClampedAndReportedOnChange)
{
    TelemetryReader reader;
    QSignalSpy progress(&reader, &TelemetryReader::progressChanged);
    const struct {
        double in;
        double stored;
        bool reported;
    } cases[] = {
        {0.5, 0.5, true},
        {0.5, 0.5, false},
        {1.7, 1.0, true},
        {1.0, 1.0, false},
        {-0.2, 0.0, true},
        {0.3, 0.3, true},
        {std::numeric_limits<double>::quiet_NaN(), 0.0, true},
        {0.0, 0.0, false},
    };
    for (const auto& c : cases) {
        progress.clear();
        reader.setProgress(c.in);
        EXPECT_EQ(reader.progress(), c.stored) << c.in;
        ASSERT_EQ(progress.count(), c.reported ? 1 : 0) << c.in;
        if (c.reported) {
            EXPECT_EQ(progress.at(0).at(0).toDouble(), c.stored);
        }
    }
}

// What the format reader of the test below saw and did.
struct Seen {
    QString organizationBefore;
    QString organizationAfterEmpty;
    QString organizationAfterOwn;
    qint64 lengthBeforeMove = -1;
    qint64 lengthAfterMove = -1;
    int firstId = -1;
    int takenId = -1;
    int secondId = -1;
    double lengthAfterSeries = -1;
    double lengthAfterUpdate = -1;
    double scale = 0;
    QString format;
};
Seen seen;

int fillTelemetry(TelemetryReader& reader, QFile&)
{
    Telemetry* t = reader.telemetry();
    seen.organizationBefore = t->organization();
    reader.setOrganization(QString());
    seen.organizationAfterEmpty = t->organization();
    reader.setOrganization(QStringLiteral("Lab"));
    seen.organizationAfterOwn = t->organization();

    const QDateTime start = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    t->setSampleMark(t->startTime().addSecs(30));
    seen.lengthBeforeMove = t->startTime().msecsTo(t->sampleMark());
    reader.setStartTime(start);
    seen.lengthAfterMove = t->startTime().msecsTo(t->sampleMark());
    t->setSampleMark(start);

    seen.firstId =
        reader.addSeriesParameter(0, 0, "freq", 4, unit("[Hz]"), unit("[mHz]"), QString(), {{0, 1}, {12.9, 2}});
    seen.lengthAfterSeries = t->captureLength();
    seen.takenId = reader.addSeriesParameter(seen.firstId, 0, "again", 3, kest::Unit(), kest::Unit(), QString(), {});
    seen.secondId = reader.addSeriesParameter(0, 0, "volts", 3, kest::Unit(), kest::Unit(), QStringLiteral("%g.3"),
                                              {{0, 1}, {5.5, 2}});
    t->setSampleMark(start.addSecs(100));
    reader.updateCaptureLength();
    seen.lengthAfterUpdate = t->captureLength();
    const TelemetryParameter* freq = t->findParameter(seen.firstId);
    seen.scale = freq ? freq->scale() : 0;
    seen.format = freq ? freq->displayFormat() : QString();

    kest::Value record = kest::Value::makeMap();
    record.set(kest::Value::fromStatic("serial"), kest::Value::fromStatic("1234"), false);
    reader.setDeviceInfo(record);
    record.set(kest::Value::fromStatic("serial"), kest::Value::fromStatic("changed"), false);
    reader.setAddress(QStringLiteral("COM4"));
    reader.setNotes(QStringLiteral("notes"));
    reader.appendLogEntry(LogEntry{5, 0x08, 3, QStringLiteral("one")});
    reader.appendLogEntry(LogEntry{6, 0, 2, QStringLiteral("two")});
    reader.setProgress(1.0);
    return 0;
}

TEST(TelemetryReader, FormatReadersFillTheTelemetryAndTheLog)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Oscillarium Org"));
    QTemporaryDir dir;
    ScopedFormat csv("csv", &fillTelemetry);
    const QString path = makeFile(dir, "run.CSV");
    QPointer<Telemetry> telemetry;
    LogEntryVector log{LogEntry{}};
    {
        TelemetryReader reader;
        ASSERT_EQ(reader.read(path), 0);
        telemetry = reader.takeTelemetry();
        ASSERT_NE(telemetry, nullptr);
        EXPECT_EQ(reader.takeTelemetry(), nullptr);
        reader.takeLog(log);
        LogEntryVector again{LogEntry{}};
        reader.takeLog(again);
        EXPECT_TRUE(again.isEmpty()) << "the log moves out once";
        QSignalSpy progress(&reader, &TelemetryReader::progressChanged);
        EXPECT_EQ(reader.read(dir.filePath(QStringLiteral("gone.csv"))), 26);
        ASSERT_EQ(progress.count(), 1) << "a new read starts at 0";
        EXPECT_EQ(progress.at(0).at(0).toDouble(), 0.0);
    }
    ASSERT_FALSE(telemetry.isNull()) << "the taken telemetry outlives the reader";

    EXPECT_EQ(seen.organizationBefore, QStringLiteral("Oscillarium Org (imported)"));
    EXPECT_EQ(seen.organizationAfterEmpty, QStringLiteral("Oscillarium Org (imported)"));
    EXPECT_EQ(seen.organizationAfterOwn, QStringLiteral("Lab"));
    EXPECT_EQ(seen.lengthAfterMove, seen.lengthBeforeMove);
    EXPECT_EQ(seen.lengthBeforeMove, 30000);

    EXPECT_EQ(seen.firstId, 1);
    EXPECT_EQ(seen.takenId, 0) << "a taken parameter id";
    EXPECT_EQ(seen.secondId, 2);
    EXPECT_EQ(seen.lengthAfterSeries, 12.0) << "whole seconds of the last x";
    EXPECT_EQ(seen.lengthAfterUpdate, 12.0) << "back from 100 s to the longest series";
    EXPECT_DOUBLE_EQ(seen.scale, 1000.0);
    EXPECT_EQ(seen.format, QStringLiteral("%g.7[mHz]"));
    const TelemetryParameter* volts = telemetry->findParameter(2);
    ASSERT_NE(volts, nullptr);
    EXPECT_EQ(volts->displayFormat(), QStringLiteral("%g.3"));
    EXPECT_TRUE(volts->readonly());
    const TelemetrySeries* series = telemetry->findSeries(volts->seriesId());
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->points().size(), 2);

    EXPECT_EQ(telemetry->path(), path);
    EXPECT_EQ(telemetry->address(), QStringLiteral("COM4"));
    EXPECT_EQ(telemetry->notes(), QStringLiteral("notes"));
    EXPECT_STREQ(telemetry->deviceInfo().get(kest::Value::fromStatic("serial")).chars(), "1234")
        << "the record is a copy";
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log.at(0).text, QStringLiteral("one"));
    EXPECT_EQ(log.at(1).timestamp, 6);
    delete telemetry;
}

TEST(TelemetryReader, IsTelemetryFileLooksAtTheLastSuffixOnly)
{
    EXPECT_TRUE(TelemetryReader::isTelemetryFile(QStringLiteral("x.Csv")));
    EXPECT_FALSE(TelemetryReader::isTelemetryFile(QStringLiteral("x.csv.bak")));
}

} // namespace

// A series time beyond any date moves the sample mark to the furthest second
// a date can take here (about 31,700 years on), not to a wrapped-around one.
TEST(TelemetryReader, CaptureLengthOfTimesBeyondAnyDateIsCut)
{
    QTemporaryDir dir;
    ScopedFormat far("phd", [](TelemetryReader& reader, QFile&) {
        reader.setStartTime(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
        reader.addSeriesParameter(0, 0, "far", 3, kest::Unit(), kest::Unit(), QStringLiteral("%g"),
                                  {QPointF(0, 1), QPointF(1e300, 2)});
        reader.updateCaptureLength();
        return 0;
    });
    TelemetryReader reader;
    ASSERT_EQ(reader.read(makeFile(dir, "far.phd")), 0);
    std::unique_ptr<Telemetry> telemetry(reader.takeTelemetry());
    ASSERT_TRUE(telemetry);
    EXPECT_EQ(telemetry->sampleMark(), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC).addSecs(qint64(1e12)));
}
