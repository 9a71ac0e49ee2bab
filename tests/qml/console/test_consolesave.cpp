// The console text file as the session log writes it: byte for byte what an
// independent Python script works out from the same entries (UTF-8 without
// a byte order mark, CR LF after every line, local times under a fixed TZ),
// and a failed save that never leaves a cut file in place of a good one.

#include "session/Session.h"
#include "session/SessionLog.h"
#include "tests/support/MessageCapture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // An unreadable file gives a marker text that no expected byte string equals, so the
    // comparison fails and shows why.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as a failure, just like a failed open.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList folderEntries(const QString& folder)
{
    // Hidden entries are listed too, so a dot-file left behind by a save would show up in the
    // folder comparisons.
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name);
}

// What the script says the file holds.
QByteArray expectation(const QDateTime& start, const LogEntryVector& entries, int maxVerbosity, bool timestamps)
{
    // Each entry goes to the script as time, verbosity and text; the entry's second field is not
    // sent.
    QJsonArray rows;
    for (const LogEntry& entry : entries)
        rows.append(QJsonObject{{QStringLiteral("time"), double(entry.timestamp)},
                                {QStringLiteral("verbosity"), entry.verbosity},
                                {QStringLiteral("text"), entry.text}});
    // Times go as JSON doubles, which hold millisecond counts of this size exactly.
    const QJsonObject spec{{QStringLiteral("start"), double(start.toMSecsSinceEpoch())},
                           {QStringLiteral("maxVerbosity"), maxVerbosity},
                           {QStringLiteral("timestamps"), timestamps},
                           {QStringLiteral("entries"), rows}};
    QProcess python;
    // The script reads the compact JSON spec from its standard input and writes the expected file
    // bytes to its standard output.
    python.start(QStringLiteral("python3"), {QStringLiteral(OSC_SAVE_EXPECTATION)});
    python.write(QJsonDocument(spec).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    // If the script fails or runs longer than 60 s, the result is a marker holding its error
    // output; no saved file matches it, so the reason shows in the failure.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QByteArray("<no expectation: ") + python.readAllStandardError() + ">";
    return python.readAllStandardOutput();
}

// Entries around the night the clocks go forward in the test's time zone
// (TZ=Europe/Berlin: 01:00 UTC on 29 March 2026), with texts beyond ASCII.
LogEntryVector sampleEntries()
{
    LogEntryVector entries;
    const QString texts[] = {
        QStringLiteral("print(1)"), QString::fromUtf8("2.5 \xc2\xb5s, caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x93\x88"),
        QString(), QStringLiteral("Not connected to device."), QStringLiteral("  leading blanks and a | bar")};
    // Entry i lies i*450 s after the start, its verbosity cycles 1, 2, 3 and its text cycles
    // through five. For example, entry 7 is at 3150 s with verbosity 2 and the empty third text.
    // Every entry whose index is a multiple of three carries 0x10 in its second field.
    for (int i = 0; i < 40; ++i)
        entries.append(LogEntry{qint64(i) * 450 * 1000, quint32(i % 3 == 0 ? 0x10 : 0), 1 + i % 3, texts[i % 5]});
    return entries;
}

TEST(ConsoleSave, TheBytesAreWhatAnIndependentScriptWorksOut)
{
    MessageCapture quiet;
    Session session(1);
    SessionLog* log = session.log();
    // From 00:30 UTC the 40 samples reach 39*450 s = 4 h 52.5 min later, so they cross the 01:00
    // UTC change.
    const QDateTime start = QDateTime(QDate(2026, 3, 29), QTime(0, 30), Qt::UTC);
    // The extra entries follow from 40*450*1000 on, one millisecond apart, each text being eight
    // repetitions of "line N ".
    LogEntryVector entries = sampleEntries();
    // More than one write's worth.
    for (int i = 0; i < 3000; ++i)
        entries.append(LogEntry{40 * 450 * 1000 + qint64(i), 0, 2, QStringLiteral("line %1 ").arg(i).repeated(8)});
    log->loadEntries(start, entries);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("console.txt"));
    // All six combinations of level and time stamps are saved to one path, so each save also
    // replaces the file the previous one left.
    for (const int maxVerbosity : {1, 2, 3}) {
        for (const bool timestamps : {false, true}) {
            SCOPED_TRACE(QStringLiteral("level %1, times %2").arg(maxVerbosity).arg(timestamps).toStdString());
            ASSERT_TRUE(log->saveToFile(path, maxVerbosity, timestamps));
            const QByteArray bytes = fileBytes(path);
            EXPECT_FALSE(bytes.startsWith("\xef\xbb\xbf"));
            EXPECT_TRUE(bytes.endsWith("\r\n"));
            EXPECT_EQ(bytes, expectation(start, entries, maxVerbosity, timestamps));
        }
    }
    // After six saves only console.txt remains: replacing the file left nothing beside it.
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("console.txt")});
}

TEST(ConsoleSave, ClearedEntriesAreLeftOutUntilRestored)
{
    MessageCapture quiet;
    Session session(1);
    SessionLog* log = session.log();
    const QDateTime start = QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC);
    const LogEntryVector entries = sampleEntries();
    log->loadEntries(start, entries);
    // archiveAll hides every loaded entry from the save, so only the line appended afterwards is
    // written.
    log->archiveAll();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("console.txt"));
    log->append(QStringLiteral("after the clear"), 0, 2);
    // Level 3 keeps every verbosity used here, 1 to 3.
    ASSERT_TRUE(log->saveToFile(path, 3, false));
    EXPECT_EQ(fileBytes(path), QByteArray("after the clear\r\n"));
    // unarchiveAll brings the hidden entries back ahead of the later line; the expectation ends in
    // CR LF, so the two byte strings join without a gap.
    log->unarchiveAll();
    ASSERT_TRUE(log->saveToFile(path, 3, false));
    EXPECT_EQ(fileBytes(path), expectation(start, entries, 3, false) + "after the clear\r\n");
}

TEST(ConsoleSave, AFileThatCannotBeMadeIsAFailedSave)
{
    MessageCapture quiet;
    Session session(1);
    session.log()->append(QStringLiteral("new text"), 0, 2);
    QTemporaryDir dir;
    const QString regular = dir.filePath(QStringLiteral("regular.txt"));
    ASSERT_TRUE(writeFile(regular, "kept\r\n"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // Each path fails in a different way: a regular file used as a folder, a missing parent, a
    // folder as the target, and an empty name.
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"below a regular file", regular + QStringLiteral("/console.txt")},
        {"in a missing folder", dir.filePath(QStringLiteral("missing/console.txt"))},
        {"a folder", dir.filePath(QStringLiteral("folder"))},
        {"no name", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(session.log()->saveToFile(c.path, 3, false));
    }
    // None of the failed saves changed the existing file or created anything in the folder.
    EXPECT_EQ(fileBytes(regular), QByteArray("kept\r\n"));
    // The names come back sorted by name, as QDir::Name asks.
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{QStringLiteral("folder"), QStringLiteral("regular.txt")}));

    // An existing writable file is replaced.
    EXPECT_TRUE(session.log()->saveToFile(regular, 3, false));
    EXPECT_EQ(fileBytes(regular), QByteArray("new text\r\n"));
}

// The saving process may write at most 64 KiB a file, and a larger write
// fails instead of ending it: the save fails after the file was opened.
TEST(ConsoleSave, AWriteThatFailsAfterTheOpenKeepsTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("console.txt"));
    // "the previous save\r\n" is 19 bytes, so 100 copies make 1900 bytes of old content.
    const QByteArray previous = QByteArray("the previous save\r\n").repeated(100);
    ASSERT_TRUE(writeFile(path, previous));
    const QByteArray checksum = QCryptographicHash::hash(previous, QCryptographicHash::Sha256);

    // bash -c runs the limit text and then execs the child with $0 as its path, $1 as the target
    // and 20000 entries. The child exits 0 or 1 according to the save and 2 on wrong arguments.
    const auto runChild = [&](const QString& limit) {
        QProcess child;
        child.start(QStringLiteral("bash"), {QStringLiteral("-c"), limit + QStringLiteral("exec \"$0\" \"$1\" 20000"),
                                             QStringLiteral(OSC_SAVE_CHILD), path});
        EXPECT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
        return child.exitCode();
    };
    // bash's ulimit -f counts 1024-byte blocks, so the limit is 64 KiB. Ignoring SIGXFSZ turns the
    // oversized write into an error instead of killing the child, so exit code 1 means the save
    // itself saw the failure.
    EXPECT_EQ(runChild(QStringLiteral("ulimit -f 64; trap '' XFSZ; ")), 1);
    // The hash matches the one taken before: the 1900 old bytes survived the failed save.
    EXPECT_EQ(QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256), checksum);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("console.txt")});

    // Without the limit the same save goes through.
    EXPECT_EQ(runChild(QString()), 0);
    // 20000 entries of more than 200 characters each come to several megabytes, well past the 64
    // KiB limit.
    EXPECT_GT(fileBytes(path).size(), 64 * 1024);
}

} // namespace
