// The raw terminal over a scripted line: its record and parameters, writes
// in pieces, the receive ring and the local-echo filter, the meta commands
// with their argument checks, and the file sending as the user sees it.

#include "DeviceTestValues.h"
#include "ScriptedLine.h"
#include "XModemReceiver.h"

#include "core/value/Status.h"
#include "device/DeviceCreators.h"
#include "device/LogEntry.h"
#include "device/ParameterManager.h"
#include "device/ReceiveRing.h"
#include "device/TerminalInterface.h"
#include "device/ValueTable.h"
#include "tests/support/SpecialFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace devtest;

namespace {

// Wraps a brace list in a QList<QVariant>, so mixed numbers and texts can be passed to metaCommand
// in one call.
QList<QVariant> args(std::initializer_list<QVariant> list) { return QList<QVariant>(list); }

// Fills a buffer with (i * 31 + seed) % 251, so every byte lies in 0..250 and the run repeats only
// after 251 bytes. For example, seed 0 gives 0, 31, 62, and seed 7 starts at 7. Different seeds
// give different contents, so a slice taken from the wrong place or the wrong buffer does not
// compare equal by accident.
QByteArray pattern(int size, int seed = 0)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 31 + seed) % 251);
    return data;
}

// What a "sendFile" reported.
struct Report {
    // Each transfer callback appends one entry here, so comparing the list checks both which steps
    // were reported and their order.
    QStringList events; // "began NAME", "state TEXT", "finished"
    QList<double> progress;
    kest::Value result;
};

// Each test gets a terminal on a ScriptedLine, wired to a ParameterManager and to a Report.
// Members are built in declaration order, so the line exists before the terminal takes its address
// and is destroyed after it.
class TerminalTest : public ::testing::Test
{
protected:
    // The default is 9600 baud, 8 data bits, parity 0 and 1 stop bit. The parameter tests show
    // parity 0 as "NONE".
    explicit TerminalTest(const SerialConfig& config = SerialConfig{9600, 8, 0, 1})
        : line(config)
        , values(new ValueTable)
        , terminal(std::make_unique<TerminalInterface>(values, &line))
    {
        // The manager is reset to the terminal before attach is called. After attach, the line's
        // settings can be read through manager.value before any poll has published them.
        manager.reset(terminal.get());
        terminal->attach(&manager);
        // The four callbacks stand for the start of an operation with its name, a state text, a
        // progress fraction and the final result. A test that sends twice resets report first, so
        // only the latest transfer is compared.
        terminal->setTransferReport({[this](const QString& name) { report.events.append("began " + name); },
                                     [this](const QString& state) { report.events.append("state " + state); },
                                     [this](double fraction) { report.progress.append(fraction); },
                                     [this](const kest::Value& result) {
                                         report.events.append(QStringLiteral("finished"));
                                         report.result = result;
                                     }});
    }

    // Calls terminal->metaCommand directly with the given name and arguments.
    kest::Value meta(const char* name, const QList<QVariant>& arguments)
    {
        return terminal->metaCommand(name, arguments);
    }

    // Uses the lower-case "*all", the only spelling read accepts. An empty ring answers with null,
    // which becomes an empty QByteArray here, so tests can compare contents without a separate
    // null check.
    QByteArray readAll()
    {
        const kest::Value got = meta("read", args({QStringLiteral("*all")}));
        return got.isNull() ? QByteArray() : QtValue::toByteArray(got);
    }

    // The counter gives each file its own name in the temporary folder, so a loop of cases never
    // overwrites a file that an earlier case still names. A failed open is only an EXPECT, so the
    // path is returned even then.
    QString writeFile(const QByteArray& contents)
    {
        const QString path = folder.filePath(QStringLiteral("file-%1.bin").arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path;
    }

    // Lists the size of each separate write the line received. This is how the pacing into pieces
    // is checked, apart from the bytes themselves.
    QList<qsizetype> writeSizes() const
    {
        QList<qsizetype> sizes;
        for (const QByteArray& piece : line.writes)
            sizes.append(piece.size());
        return sizes;
    }

    // The line the terminal writes to and reads from. Tests deliver bytes into it, make its writes
    // fail, or look at the settings it was asked for.
    ScriptedLine line;
    QSharedPointer<ValueTable> values;
    ParameterManager manager;
    std::unique_ptr<TerminalInterface> terminal;
    Report report;
    QTemporaryDir folder;
    // Counts the files made by writeFile, for their names.
    int files = 0;
};

// The same terminal on a line without a baud rate (TCP).
class TcpTerminalTest : public TerminalTest
{
protected:
    // Baud 0 means there is no line time to pace by. Writes then follow the unpaced sizes: one
    // piece for a command, 1024-byte chunks for a file.
    TcpTerminalTest() : TerminalTest(SerialConfig{0, 8, 0, 1})
    {
        // With every setting refused, any setSerial attempt fails at the port.
        line.accepts = [](const SerialConfig&) { return false; }; // no line settings at all
    }
};

} // namespace

TEST_F(TerminalTest, RecordAndParametersDescribeTheLine)
{
    // The record names the terminal and leaves every identity field as an empty string. It also
    // states that there are no time series and no telemetry.
    const kest::Value record = manager.deviceInfo();
    const auto field = [&record](const char* key) { return record.get(kest::Value::fromStatic(key)); };
    EXPECT_TRUE(same(field("name"), str("Terminal")));
    EXPECT_TRUE(same(field("type"), str("terminal")));
    for (const char* key : {"app", "platform", "part", "serial", "hwRev", "swRev"})
        EXPECT_TRUE(same(field(key), str(""))) << key;
    EXPECT_TRUE(same(field("hasTimeSeries"), kest::Value(false)));
    EXPECT_TRUE(same(field("hasTelemetry"), kest::Value(false)));

    // Exactly the four line settings are defined, in this order. All four are read-only, public,
    // not time series, and have no format.
    const ParameterDefinitionList parameters = manager.parameters();
    QStringList defined;
    for (const ParameterDefinition& p : parameters) {
        defined.append(QString::fromUtf8(p.name));
        EXPECT_TRUE(p.readonly) << p.name.constData();
        EXPECT_FALSE(p.isPrivate) << p.name.constData();
        EXPECT_FALSE(p.timeSeries) << p.name.constData();
        EXPECT_TRUE(p.format.isEmpty()) << p.name.constData();
    }
    EXPECT_EQ(defined, QStringList({"SerialBaud", "SerialBits", "SerialParity", "SerialStop"}));
    EXPECT_TRUE(same(manager.value("SerialBaud"), num(9600)));
    EXPECT_TRUE(same(manager.value("SerialBits"), num(8)));
    EXPECT_TRUE(same(manager.value("SerialParity"), str("NONE")));
    EXPECT_TRUE(same(manager.value("SerialStop"), num(1)));

    // Nothing is writable; unknown names give null.
    EXPECT_TRUE(same(terminal->setValue("SerialBaud", num(300)), num(9600)));
    // Writing an unknown name gives null. The checks after it confirm that neither set attempt
    // reached the line as bytes or as a settings request.
    EXPECT_TRUE(terminal->setValue("Freq", num(1)).isNull());
    EXPECT_TRUE(line.writes.isEmpty());
    EXPECT_TRUE(line.configsAsked.isEmpty());
}

TEST(TerminalSettings, ParametersFollowTheLineSettings)
{
    // Each case pairs the line settings with the parity text they should show. The parity codes
    // map as 0 and 1 to NONE, 2 to EVEN, 3 to ODD, 4 to SPACE and 5 to MARK. The stop bits are
    // shown as the raw number, including 3.
    struct Case {
        SerialConfig config;
        const char* parity;
    };
    const Case cases[] = {
        {{19200, 7, 3, 2}, "ODD"},  {{300, 8, 2, 1}, "EVEN"},   {{1200, 8, 5, 1}, "MARK"},
        {{1200, 8, 4, 3}, "SPACE"}, {{57600, 8, 0, 1}, "NONE"}, {{57600, 8, 1, 1}, "NONE"},
    };
    for (const Case& c : cases) {
        ScriptedLine line(c.config);
        ParameterManager manager;
        // The terminal gets an empty values pointer here, since these cases only read the line
        // settings.
        TerminalInterface terminal({}, &line);
        QSignalSpy published(&manager, &ParameterManager::valuesUpdated);
        manager.reset(&terminal);
        ASSERT_TRUE(terminal.attach(&manager));
        EXPECT_EQ(published.count(), 0) << c.parity; // the first poll publishes
        EXPECT_TRUE(same(manager.value("SerialBaud"), num(c.config.baud))) << c.parity;
        EXPECT_TRUE(same(manager.value("SerialBits"), num(c.config.dataBits))) << c.parity;
        EXPECT_TRUE(same(manager.value("SerialParity"), str(c.parity))) << c.parity;
        EXPECT_TRUE(same(manager.value("SerialStop"), num(c.config.stopBits))) << c.parity;

        // The group name does not matter. The first poll publishes all four names at once, as the
        // second argument of valuesUpdated.
        terminal.poll(QStringLiteral("any group"));
        ASSERT_EQ(published.count(), 1) << c.parity;
        EXPECT_EQ(published.at(0).at(1).toStringList(),
                  QStringList({"SerialBaud", "SerialBits", "SerialParity", "SerialStop"}));
    }
}

// At 9600 baud a piece is 9600 / 20 = 480 bytes, half a second of line time at ten bits a byte. So
// 1000 bytes go out as 480, 480 and the 40 left over. The view still gets a single bytesWritten
// holding the whole text.
TEST_F(TerminalTest, CommandWritesInPiecesOfHalfASecond)
{
    QSignalSpy written(terminal.get(), &DeviceInterface::bytesWritten);
    QSignalSpy read(terminal.get(), &DeviceInterface::bytesRead);
    const QByteArray text = pattern(1000);
    // The result is the byte count. The second argument is not used.
    EXPECT_TRUE(same(terminal->command(text, {"ignored"}), num(1000)));
    EXPECT_EQ(writeSizes(), (QList<qsizetype>{480, 480, 40}));
    EXPECT_EQ(line.written(), text);
    ASSERT_EQ(written.count(), 1);
    EXPECT_EQ(written.at(0).at(0).toByteArray(), text);
    EXPECT_EQ(read.count(), 0); // local echo is off

    // Nothing to write: nothing happens.
    line.writes.clear();
    EXPECT_TRUE(same(terminal->command(QByteArray(), {}), num(0)));
    EXPECT_TRUE(line.writes.isEmpty());
    EXPECT_EQ(written.count(), 1);
}

// A piece is baud / 20 bytes, raised to at least 1, and baud 0 sends everything in one write. For
// example, 40 baud gives 2-byte pieces, so 5 bytes go as 2, 2, 1. At 19 baud 19 / 20 is 0, raised
// to 1. At 115200 baud a piece is 5760, so 6000 bytes go as 5760 and 240.
TEST(TerminalPieces, PieceSizeFollowsTheBaudAndIsNeverZero)
{
    struct Case {
        int baud;
        int size;
        QList<qsizetype> pieces;
    };
    const Case cases[] = {
        {0, 3000, {3000}}, // no line time to pace by
        {1, 3, {1, 1, 1}}, // below 20 baud: one byte a piece
        {19, 2, {1, 1}},   {20, 2, {1, 1}}, {40, 5, {2, 2, 1}}, {115200, 6000, {5760, 240}},
    };
    for (const Case& c : cases) {
        ScriptedLine line(SerialConfig{c.baud, 8, 0, 1});
        TerminalInterface terminal({}, &line);
        EXPECT_TRUE(same(terminal.command(pattern(c.size), {}), num(c.size))) << c.baud;
        QList<qsizetype> sizes;
        for (const QByteArray& piece : line.writes)
            sizes.append(piece.size());
        EXPECT_EQ(sizes, c.pieces) << c.baud;
    }
}

// A failed write returns a communication error and emits exactly one log entry. That entry is a
// device error whose text starts with "Client: ". No bytesWritten is emitted, so the view never
// shows bytes that did not go out.
TEST_F(TerminalTest, FailedWriteIsAnErrorAndALogLine)
{
    QSignalSpy logged(terminal.get(), &DeviceInterface::logEntry);
    QSignalSpy written(terminal.get(), &DeviceInterface::bytesWritten);
    line.failWrites = true;
    const kest::Value result = terminal->command("AT\r", {});
    EXPECT_TRUE(sameResult(result, kest::Value::makeError(kest::StatusCommunicationFailed, "Write error")))
        << text(result);
    ASSERT_EQ(logged.count(), 1);
    EXPECT_TRUE(logged.at(0).at(0).toString().startsWith(QStringLiteral("Client: ")));
    EXPECT_EQ(logged.at(0).at(1).toUInt(), LogAttributes::Device | LogAttributes::Error);
    EXPECT_EQ(logged.at(0).at(2).toInt(), 3);
    EXPECT_EQ(written.count(), 0);
}

// A positive count, or a text holding a number, takes that many of the oldest bytes. "*ALL", 0, a
// negative count and a text that is not a number all give null and leave the ring as it was. An
// empty ring also gives null. For example, after taking 5 of the 12 bytes, "2" gives "56" and
// leaves 5.
TEST_F(TerminalTest, ReadTakesTheOldestBytes)
{
    line.deliver("0123456789AB");
    ASSERT_EQ(terminal->bufferedBytes(), 12);
    struct Case {
        QVariant argument;
        kest::Value result;
        int left;
    };
    const Case cases[] = {
        {5, str("01234"), 7},
        {QStringLiteral("*ALL"), kest::Value(), 7}, // letter case counts
        {0, kest::Value(), 7},
        {-3, kest::Value(), 7},
        {QStringLiteral("abc"), kest::Value(), 7},
        {QStringLiteral("2"), str("56"), 5},
        {QStringLiteral("*all"), str("789AB"), 0},
        {QStringLiteral("*all"), kest::Value(), 0}, // empty
        {1, kest::Value(), 0},
    };
    for (const Case& c : cases) {
        const kest::Value got = meta("read", {c.argument});
        EXPECT_TRUE(sameResult(got, c.result)) << c.argument.toString().toStdString() << " gave " << text(got);
        EXPECT_EQ(terminal->bufferedBytes(), c.left) << c.argument.toString().toStdString();
    }

    // A count beyond the ring's size takes everything; the blocking form
    // reads the same way here.
    line.deliver("xyz");
    // 5e9 is larger than the ring and than an int, yet it returns the 3 waiting bytes. On an empty
    // ring the blocking form answers null here.
    EXPECT_TRUE(same(meta("terminal:blockingRead", {5e9}), str("xyz")));
    EXPECT_TRUE(meta("terminal:blockingRead", {1}).isNull());
}

TEST_F(TerminalTest, DrainEmptiesTheRing)
{
    line.deliver("stale");
    // Drain answers true and throws away everything buffered, so a following read finds nothing.
    EXPECT_TRUE(same(meta("drain", {}), kest::Value(true)));
    EXPECT_EQ(terminal->bufferedBytes(), 0);
    EXPECT_TRUE(meta("read", {10}).isNull());
}

TEST_F(TerminalTest, RingKeepsTheNewestBytes)
{
    // 1200 KiB is more than a ring's worth, so the handler stops partway. sendPostedEvents with
    // MetaCall runs the queued continuation that takes the rest. The line must then hold nothing
    // pending.
    const QByteArray arrived = pattern(1200 * 1024, 7);
    QSignalSpy shown(terminal.get(), &DeviceInterface::bytesRead);
    line.deliver(arrived);
    // Past a ring's worth the handler lets the thread breathe and comes
    // back for the rest.
    QCoreApplication::sendPostedEvents(terminal.get(), QEvent::MetaCall);
    EXPECT_EQ(line.pending(), 0);
    QByteArray seen;
    for (const QList<QVariant>& signal : shown)
        seen += signal.at(0).toByteArray();
    // Every byte reached the view through bytesRead, even those the ring later dropped. The ring
    // itself ends full and holds only the newest kCapacity bytes.
    EXPECT_EQ(seen, arrived); // the view misses nothing
    EXPECT_EQ(terminal->bufferedBytes(), ReceiveRing::kCapacity);
    EXPECT_EQ(readAll(), arrived.right(ReceiveRing::kCapacity));
}

TEST(TerminalRing, WrapsAroundItsEnd)
{
    ReceiveRing ring;
    // Filling to kCapacity - 10 and taking kCapacity - 100 leaves 90 bytes near the end of the
    // storage. The 5000 bytes then appended must wrap to the start, and the take returns the 90
    // old bytes followed by the new ones in order.
    const QByteArray first = pattern(ReceiveRing::kCapacity - 10, 1);
    ring.append(first);
    EXPECT_EQ(ring.take(ReceiveRing::kCapacity - 100), first.left(ReceiveRing::kCapacity - 100));
    const QByteArray second = pattern(5000, 2);
    ring.append(second); // runs over the end of the storage
    EXPECT_EQ(ring.count(), 90 + 5000);
    EXPECT_EQ(ring.take(ReceiveRing::kSize), first.right(90) + second);
    EXPECT_TRUE(ring.isEmpty());

    // Full: each new byte pushes the oldest out.
    ring.append(pattern(ReceiveRing::kCapacity, 3));
    // One byte past full drops the oldest byte. The contents then start at index 1 of what was
    // appended and end with "!".
    ring.append("!");
    EXPECT_EQ(ring.count(), ReceiveRing::kCapacity);
    const QByteArray all = ring.take(ReceiveRing::kSize);
    EXPECT_EQ(all.left(10), pattern(ReceiveRing::kCapacity, 3).mid(1, 10));
    EXPECT_EQ(all.right(1), "!");
}

// bytesAvailable fires only when the ring goes from empty to non-empty. Here that happens with the
// burst, and again with "again" after readAll emptied it. "more" arrives while bytes are still
// waiting, so it adds no signal.
TEST_F(TerminalTest, BurstReachesTheViewWholeInOneSignal)
{
    QSignalSpy shown(terminal.get(), &DeviceInterface::bytesRead);
    QSignalSpy available(terminal.get(), &DeviceInterface::bytesAvailable);
    const QByteArray burst = pattern(5000, 3);
    line.deliver(burst); // one readyRead for all of it, then silence
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toByteArray(), burst);
    EXPECT_EQ(available.count(), 1);
    EXPECT_EQ(terminal->bufferedBytes(), 5000);

    line.deliver("more"); // the ring was not empty
    EXPECT_EQ(available.count(), 1);
    EXPECT_EQ(readAll(), burst + "more");

    line.deliver("again"); // empty again
    EXPECT_EQ(available.count(), 2);
}

TEST_F(TerminalTest, LocalEchoShowsTypedBytesOnce)
{
    // With local echo on, typed bytes are shown at once, and the device's echo of them is held
    // back from the view.
    values->setValue("connection.localEcho", kest::Value(true));
    QSignalSpy shown(terminal.get(), &DeviceInterface::bytesRead);
    terminal->command("AT", {});
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toByteArray(), "AT");

    // The echo "AT" matches the pending typed bytes, so only the rest is shown. The ring keeps all
    // of it for read.
    line.deliver("AT\r\nOK\r\n");
    ASSERT_EQ(shown.count(), 2);
    EXPECT_EQ(shown.at(1).at(0).toByteArray(), "\r\nOK\r\n");
    EXPECT_EQ(readAll(), "AT\r\nOK\r\n"); // the ring keeps the echo

    // An echo split over two arrivals is held back in both.
    terminal->command("ATI", {});
    line.deliver("A");
    line.deliver("TI\r\n");
    // The signals are: "AT" typed, the reply, "ATI" typed, an empty arrival for "A", and "\r\n".
    // The split echo is matched across both arrivals.
    ASSERT_EQ(shown.count(), 5);
    EXPECT_EQ(shown.at(3).at(0).toByteArray(), "");
    EXPECT_EQ(shown.at(4).at(0).toByteArray(), "\r\n");
}

// A byte that differs from the pending echo ends the matching and clears what was pending. Here
// "A" matched "ATZ", "X" broke it, and "TZ" arriving later is shown in full.
TEST_F(TerminalTest, DifferentEchoClearsWhatWasPending)
{
    values->setValue("connection.localEcho", kest::Value(true));
    QSignalSpy shown(terminal.get(), &DeviceInterface::bytesRead);
    terminal->command("ATZ", {});
    line.deliver("AX\r\n");
    ASSERT_EQ(shown.count(), 2);
    EXPECT_EQ(shown.at(1).at(0).toByteArray(), "X\r\n"); // "A" matched before the difference
    line.deliver("TZ");
    EXPECT_EQ(shown.at(2).at(0).toByteArray(), "TZ"); // nothing pending any more
}

TEST_F(TerminalTest, LocalEchoIsOnOnlyForTrue)
{
    // Only a boolean true turns echo on. Null, false, the number 1 and the text "true" all leave
    // it off, so the typed "AT" is not shown and the device's "AT" is shown once.
    const kest::Value settings[] = {kest::Value(), kest::Value(false), num(1), str("true")};
    for (const kest::Value& setting : settings) {
        values->setValue("connection.localEcho", setting);
        QSignalSpy shown(terminal.get(), &DeviceInterface::bytesRead);
        terminal->command("AT", {});
        line.deliver("AT");
        ASSERT_EQ(shown.count(), 1) << text(setting);
        EXPECT_EQ(shown.at(0).at(0).toByteArray(), "AT") << text(setting);
    }
}

TEST_F(TerminalTest, LostLineDisconnects)
{
    QSignalSpy lost(terminal.get(), &DeviceInterface::disconnected);
    // Losing the line emits disconnected exactly once.
    line.lose();
    EXPECT_EQ(lost.count(), 1);
}

// A file goes out in chunks of one second of line time. At 9600 baud that is 960 bytes, and each
// chunk is written as pieces of 480. 3000 bytes make chunks of 960, 960, 960 and 120, and progress
// is reported after each chunk: 960 / 3000 = 0.32, then 0.64, 0.96 and 1.0.
TEST_F(TerminalTest, BinaryGoesOutInChunksOfOneSecond)
{
    QSignalSpy written(terminal.get(), &DeviceInterface::bytesWritten);
    const QByteArray file = pattern(3000, 5);
    const kest::Value result = meta("sendFile", {writeFile(file), QStringLiteral("binary")});
    EXPECT_TRUE(same(result, kest::Value(true))) << text(result);
    EXPECT_EQ(line.written(), file);
    EXPECT_EQ(writeSizes(), (QList<qsizetype>{480, 480, 480, 480, 480, 480, 120}));
    QList<qsizetype> chunks;
    for (const QList<QVariant>& signal : written)
        chunks.append(signal.at(0).toByteArray().size());
    EXPECT_EQ(chunks, (QList<qsizetype>{960, 960, 960, 120}));
    EXPECT_EQ(report.progress, (QList<double>{0.32, 0.64, 0.96, 1.0}));
    EXPECT_EQ(report.events, QStringList({"began sendFile", "state Sending file...", "finished"}));
    EXPECT_TRUE(same(report.result, kest::Value(true)));
}

TEST_F(TerminalTest, BinaryFailsWhenAChunkDoesNotGoOut)
{
    line.failWrites = true;
    // The protocol name is matched regardless of letter case. A failed chunk gives the same error
    // as the result and as the reported final value.
    const kest::Value result = meta("sendFile", {writeFile(pattern(100)), QStringLiteral("BINARY")});
    const kest::Value failed = kest::Value::makeError(kest::StatusCommunicationFailed, "Transfer failed");
    EXPECT_TRUE(sameResult(result, failed)) << text(result);
    EXPECT_TRUE(sameResult(report.result, failed));
}

TEST_F(TcpTerminalTest, BinaryWithoutABaudGoesOutInKilobytes)
{
    const QByteArray file = pattern(2500, 6);
    EXPECT_TRUE(same(meta("sendFile", {writeFile(file), QStringLiteral("BINARY")}), kest::Value(true)));
    EXPECT_EQ(writeSizes(), (QList<qsizetype>{1024, 1024, 452}));
    EXPECT_EQ(report.progress, (QList<double>{0.40, 0.81, 1.0}));
}

TEST(TerminalPieces, SlowLineSendsFilesWithoutLooping)
{
    // At 5 baud both the half-second piece and the one-second chunk work out below one byte. The
    // test expects five one-byte writes, so a chunk size of zero, which never advances, would hang
    // this test.
    ScriptedLine line(SerialConfig{5, 8, 0, 1});
    TerminalInterface terminal({}, &line);
    QTemporaryDir folder;
    const QString path = folder.filePath("five.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello");
    file.close();
    EXPECT_TRUE(same(terminal.metaCommand("sendFile", {path, QStringLiteral("BINARY")}), kest::Value(true)));
    EXPECT_EQ(line.writes, (QList<QByteArray>{"h", "e", "l", "l", "o"}));
}

// A FIFO, a device or a folder picked to be sent is refused at once, before
// anything goes out: read as a file, a FIFO would hold the port's thread in
// its open for good.
TEST_F(TerminalTest, WhatIsNoRegularFileIsNotSent)
{
    // Makes one FIFO, one device and one folder under the same name.
    const QList<SpecialFile> picked = makeSpecialFiles(folder.path(), QStringLiteral("image.bin"));
    ASSERT_EQ(picked.size(), 3);
    for (const SpecialFile& file : picked) {
        for (const char* protocol : {"BINARY", "XMODEM"}) {
            SCOPED_TRACE(std::string(file.kind) + ", " + protocol);
            report = Report();
            // For a FIFO this releases an open that would otherwise wait for a writer. stop()
            // returning true means the send had been stuck there until released.
            FifoRelease release(file.isFifo() ? file.path : QString());
            const kest::Value result = meta("sendFile", {file.path, QString::fromLatin1(protocol)});
            EXPECT_FALSE(release.stop()) << "the send waited in the FIFO's open for a writer";
            EXPECT_TRUE(sameResult(result, kest::Value::makeError(kest::StatusFileNotFound, "Not a regular file")))
                << text(result);
            // The refusal comes before the operation begins, so no step is reported and nothing is
            // written.
            EXPECT_TRUE(report.events.isEmpty()) << report.events.join('|').toStdString();
            EXPECT_TRUE(line.writes.isEmpty());
        }
    }
}

TEST_F(TerminalTest, EmptyFile)
{
    // An empty file sent as binary succeeds with no writes at all.
    const QString empty = writeFile(QByteArray());
    EXPECT_TRUE(same(meta("sendFile", {empty, QStringLiteral("BINARY")}), kest::Value(true)));
    EXPECT_TRUE(line.writes.isEmpty());

    // The receiver opens with 'C'. The XMODEM send of an empty file then fails as cancelled, yet
    // the receiver still sees one end of transfer and no blocks.
    xmodemtest::Receiver receiver(line, 'C');
    const kest::Value result = meta("sendFile", {empty, QStringLiteral("XMODEM")});
    EXPECT_TRUE(sameResult(result, kest::Value::makeError(kest::StatusCancelledByClient, "Transfer failed")))
        << text(result);
    EXPECT_TRUE(receiver.blocks.isEmpty());
    EXPECT_EQ(receiver.ends, 1); // the transfer that never carried data is still ended
}

TEST_F(TerminalTest, XModemTransfersReportTheirSteps)
{
    struct Case {
        const char* protocol;
        char header;
    };
    // "xmodem1k" in any letter case uses STX headers, and plain XMODEM uses SOH headers. The image
    // is cut to the file's length because the last block may carry more bytes than the file.
    const Case cases[] = {{"xmodem1k", xmodemtest::STX}, {"XMODEM1K", xmodemtest::STX}, {"XModem", xmodemtest::SOH}};
    for (const Case& c : cases) {
        line.writes.clear();
        report = Report();
        xmodemtest::Receiver receiver(line, 'C');
        const QByteArray file = pattern(3000, 8);
        const kest::Value result = meta("sendFile", {writeFile(file), QString::fromLatin1(c.protocol)});
        EXPECT_TRUE(same(result, kest::Value(true))) << c.protocol << ": " << text(result);
        ASSERT_FALSE(receiver.blocks.isEmpty()) << c.protocol;
        EXPECT_EQ(receiver.blocks[0].header, c.header) << c.protocol;
        EXPECT_EQ(xmodemtest::image(receiver.blocks).left(file.size()), file) << c.protocol;
        // An XMODEM send reports a sync state before the sending state.
        EXPECT_EQ(report.events,
                  QStringList({"began sendFile", "state Syncing XMODEM...", "state Sending file...", "finished"}))
            << c.protocol;
        // The last reported progress lies strictly between 0.5 and 1.0.
        ASSERT_FALSE(report.progress.isEmpty()) << c.protocol;
        EXPECT_GT(report.progress.last(), 0.5) << c.protocol;
        EXPECT_LT(report.progress.last(), 1.0) << c.protocol;
    }
}

TEST_F(TerminalTest, XModemFailuresHaveTheirOwnResults)
{
    using xmodemtest::Receiver;
    struct Case {
        const char* label;
        std::function<void(Receiver&)> setUp;
        kest::Value result;
    };
    const Case cases[] = {
        {"no start byte", [](Receiver&) {},
         kest::Value::makeError(kest::StatusSynchronizationError, "Failed to start")},
        {"the receiver cancels", [](Receiver& r) { r.onBlock = [](const xmodemtest::Block&) { return "\x18"; }; },
         kest::Value::makeError(kest::StatusCancelledByClient, "Transfer failed")},
        {"the end is never acknowledged", [](Receiver& r) { r.endAnswer = "\x15"; },
         kest::Value::makeError(kest::StatusSynchronizationError, "Transfer failed")},
    };
    for (const Case& c : cases) {
        // Called at the start of each case, so each sender starts against its own receiver.
        line.dropPending();
        // Only the silent case creates its receiver with 0 instead of 'C', and that send must fail
        // to start.
        const bool silent = QByteArray(c.label) == "no start byte";
        Receiver receiver(line, silent ? 0 : 'C');
        c.setUp(receiver);
        const kest::Value result = meta("sendFile", {writeFile(pattern(2000)), QStringLiteral("XMODEM")});
        EXPECT_TRUE(sameResult(result, c.result)) << c.label << ": " << text(result);
        EXPECT_TRUE(sameResult(report.result, c.result)) << c.label;
    }
}

TEST_F(TerminalTest, BadArgumentsSendNothing)
{
    const QString file = writeFile("contents");
    const QString missing = folder.filePath("missing.bin");
    // The cases run in the order the checks are made: arity first, then argument types, then the
    // file, and finally the protocol. Only the protocol is checked after the operation has begun,
    // so those cases report a start and a final result. No case writes bytes or asks the line for
    // a read time-out.
    const auto error = [](int code, const char* message) { return kest::Value::makeError(code, message); };
    struct Case {
        const char* name;
        QList<QVariant> arguments;
        kest::Value result;
        bool began; // the operation opened (the protocol is checked inside it)
    };
    // A QVariant that holds nullptr, which read and sendFile refuse just like an empty QVariant.
    const QVariant null = QVariant::fromValue(nullptr);
    const Case cases[] = {
        {"sendFile", {file}, error(kest::StatusInsufficientArguments, "Expected 2 arguments"), false},
        {"sendFile", {}, error(kest::StatusInsufficientArguments, "Expected 2 arguments"), false},
        {"sendFile", {null, "XMODEM"}, error(kest::StatusInvalidArguments, "Invalid args"), false},
        {"sendFile", {file, QVariant()}, error(kest::StatusInvalidArguments, "Invalid args"), false},
        {"sendFile", {QVariantList{file}, "XMODEM"}, error(kest::StatusInvalidArguments, "Invalid args"), false},
        {"sendFile", {missing, "XMODEM"}, error(kest::StatusFileNotFound, "Failed to open firmware file"), false},
        {"sendFile", {file, "XMODEM-CRC"}, error(kest::StatusUnsupported, "Unsupported protocol"), true},
        {"sendFile", {file, "xmodem2k"}, error(kest::StatusUnsupported, "Unsupported protocol"), true},
        {"sendFile", {file, "ZMODEM"}, error(kest::StatusUnsupported, "Unsupported protocol"), true},
        {"read", {}, error(kest::StatusInsufficientArguments, "Expected 1 argument"), false},
        {"read", {QVariant()}, error(kest::StatusInvalidArguments, "Invalid args"), false},
        {"read", {null}, error(kest::StatusInvalidArguments, "Invalid args"), false},
        {"read", {QVariantList{1}}, error(kest::StatusInvalidArguments, "Invalid args"), false},
        {"terminal:blockingRead", {QVariantMap{}}, error(kest::StatusInvalidArguments, "Invalid args"), false},
        {"setSerial", {9600, 8, "N"}, error(kest::StatusInsufficientArguments, "Expected 4 arguments"), false},
        {"nosuch", {}, error(kest::StatusInvalidCommand, "Invalid meta command"), false},
    };
    for (const Case& c : cases) {
        report = Report();
        const kest::Value result = meta(c.name, c.arguments);
        EXPECT_TRUE(sameResult(result, c.result)) << c.name << " gave " << text(result);
        EXPECT_EQ(!report.events.isEmpty(), c.began) << c.name << " " << text(c.result);
        if (c.began) {
            EXPECT_TRUE(sameResult(report.result, c.result));
        }
    }
    EXPECT_TRUE(line.writes.isEmpty());
    EXPECT_TRUE(line.readTimeouts.isEmpty());
}

// An empty QVariant keeps the current value, and parity texts are matched regardless of letter
// case. For example, 9600,8N1 with "even" becomes {9600, 8, 2, 1}, shown as "COM9:9600,8E1". Only
// the changed name is published.
TEST_F(TerminalTest, SetSerialKeepsWhatIsNotGiven)
{
    terminal->poll(QString()); // what initialize stored is out
    QSignalSpy details(terminal.get(), &DeviceInterface::connectionDetailsChanged);
    QSignalSpy published(&manager, &ParameterManager::valuesUpdated);
    const QVariant keep;
    const kest::Value result = meta("setSerial", {keep, keep, QStringLiteral("even"), keep});
    EXPECT_TRUE(same(result, kest::Value(true))) << text(result);
    EXPECT_EQ(line.serialConfig(), (SerialConfig{9600, 8, 2, 1}));
    ASSERT_EQ(details.count(), 1);
    EXPECT_EQ(details.at(0).at(0).toString(), QStringLiteral("COM9:9600,8E1"));
    ASSERT_EQ(published.count(), 1);
    EXPECT_EQ(published.at(0).at(1).toStringList(), QStringList({"SerialParity"}));
    EXPECT_TRUE(same(manager.value("SerialParity"), str("EVEN")));

    // Numbers may come as texts; everything changes at once.
    EXPECT_TRUE(same(meta("setSerial", {QStringLiteral("115200"), 7, "odd", 2.0}), kest::Value(true)));
    // A baud rate given as text and stop bits given as 2.0 are both accepted.
    EXPECT_EQ(line.serialConfig(), (SerialConfig{115200, 7, 3, 2}));
    EXPECT_TRUE(same(manager.value("SerialBaud"), num(115200)));
    EXPECT_TRUE(same(manager.value("SerialBits"), num(7)));
    EXPECT_TRUE(same(manager.value("SerialParity"), str("ODD")));
    EXPECT_TRUE(same(manager.value("SerialStop"), num(2)));
    // The manager publishes changed names in no particular order.
    QStringList names = published.last().at(1).toStringList();
    names.sort();
    EXPECT_EQ(names, QStringList({"SerialBaud", "SerialBits", "SerialParity", "SerialStop"}));
}

// Every value here is checked before the line is touched. The cases are a baud of 110, 9600.5 and
// "fast", data bits of 6 and 9, parity "X" and "", and stop bits of 3 and 1.5. None of them asks
// the line for settings, publishes anything or changes SerialBaud.
TEST_F(TerminalTest, SetSerialRefusesBadSettingsUntouched)
{
    const QVariant keep;
    struct Case {
        QList<QVariant> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{110, keep, keep, keep}, "Unsupported baud rate"},    {{9600.5, keep, keep, keep}, "Unsupported baud rate"},
        {{"fast", keep, keep, keep}, "Unsupported baud rate"}, {{keep, 6, keep, keep}, "Unsupported data bits"},
        {{keep, 9, keep, keep}, "Unsupported data bits"},      {{keep, keep, "X", keep}, "Unsupported parity"},
        {{keep, keep, "", keep}, "Unsupported parity"},        {{keep, keep, keep, 3}, "Unsupported stop bits"},
        {{keep, keep, keep, 1.5}, "Unsupported stop bits"},
    };
    QSignalSpy published(&manager, &ParameterManager::valuesUpdated);
    for (const Case& c : cases) {
        const kest::Value result = meta("setSerial", c.arguments);
        EXPECT_TRUE(sameResult(result, kest::Value::makeError(kest::StatusInvalidArguments, c.message)))
            << c.message << ": " << text(result);
    }
    EXPECT_TRUE(line.configsAsked.isEmpty());
    EXPECT_EQ(published.count(), 0);
    EXPECT_TRUE(same(manager.value("SerialBaud"), num(9600)));
}

TEST_F(TerminalTest, SetSerialReportsWhatThePortRefused)
{
    // The line's accepts predicate decides which settings the port takes. MARK is parity code 5.
    struct Case {
        QList<QVariant> arguments;
        std::function<bool(const SerialConfig&)> accepts;
        const char* message;
    };
    const QVariant keep;
    const Case cases[] = {
        {{921600, keep, keep, keep}, [](const SerialConfig& c) { return c.baud != 921600; }, "Unsupported baud rate"},
        {{keep, keep, "MARK", keep}, [](const SerialConfig& c) { return c.parity != 5; }, "Unsupported parity"},
        {{keep, keep, keep, 2}, [](const SerialConfig& c) { return c.stopBits != 2; }, "Unsupported stop bits"},
    };
    for (const Case& c : cases) {
        line.configsAsked.clear();
        line.accepts = c.accepts;
        // Every case starts at 9600,8N1.
        line.setSerialConfig(SerialConfig{9600, 8, 0, 1});
        // The settings request used to reset the line is cleared, so only the two asked for by
        // setSerial remain.
        line.configsAsked.clear();
        QSignalSpy details(terminal.get(), &DeviceInterface::connectionDetailsChanged);
        const kest::Value result = meta("setSerial", c.arguments);
        EXPECT_TRUE(sameResult(result, kest::Value::makeError(kest::StatusInvalidArguments, c.message)))
            << c.message << ": " << text(result);
        // A refusal by the port restores the previous settings and leaves the connection details
        // unchanged.
        ASSERT_EQ(line.configsAsked.size(), 2) << c.message; // the settings asked for, then the old ones again
        EXPECT_EQ(line.configsAsked[1], (SerialConfig{9600, 8, 0, 1})) << c.message;
        EXPECT_EQ(line.serialConfig(), (SerialConfig{9600, 8, 0, 1})) << c.message;
        EXPECT_EQ(details.count(), 0) << c.message;
        // The parameters show the settings in force.
        EXPECT_TRUE(same(manager.value("SerialBaud"), num(9600))) << c.message;
        EXPECT_TRUE(same(manager.value("SerialParity"), str("NONE"))) << c.message;
        EXPECT_TRUE(same(manager.value("SerialStop"), num(1))) << c.message;
    }
}

TEST_F(TcpTerminalTest, SetSerialOnALineWithoutSettingsIsRefused)
{
    const QVariant keep;
    // A line that takes no settings refuses the baud rate, and SerialBaud stays 0.
    const kest::Value result = meta("setSerial", {9600, keep, keep, keep});
    EXPECT_TRUE(sameResult(result, kest::Value::makeError(kest::StatusInvalidArguments, "Unsupported baud rate")))
        << text(result);
    EXPECT_TRUE(same(manager.value("SerialBaud"), num(0)));
}

TEST(TerminalCreator, FillsTheTerminalEntry)
{
    // The terminal entry is empty until registerTerminalCreator fills it. The terminal it builds
    // keeps the given values table and line.
    DeviceCreators creators;
    ASSERT_FALSE(creators.terminal);
    registerTerminalCreator(creators);
    ASSERT_TRUE(creators.terminal);
    ScriptedLine line;
    QSharedPointer<ValueTable> values(new ValueTable);
    std::unique_ptr<DeviceInterface> built(creators.terminal(values, &line));
    ASSERT_TRUE(qobject_cast<TerminalInterface*>(built.get()));
    EXPECT_EQ(built->values(), values);
    EXPECT_EQ(built->connection(), &line);
    // The base's firmware upload stays, refusing.
    EXPECT_EQ(built->metaCommand("uploadFirmware", {}).errorCode(), kest::StatusUnsupported);
    EXPECT_TRUE(same(built->metaCommand("drain", {}), kest::Value(true)));
}
