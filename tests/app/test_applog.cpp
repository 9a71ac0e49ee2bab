/*
 * Checks AppLog, the process-wide log that receives Qt messages through its handler and writes
 * them as lines to a file in a given folder. Each test opens the log in a fresh temporary folder.
 * The fixture's TearDown clears the rotation hook, closes the log and restores Qt's default
 * handler, so no global state reaches the next test. The tests check line form, UTF-8 storage,
 * whole lines under many writer threads, and rotation once the file passes kMaxFileSize. They also
 * cover re-entry during rotation, failed moves and opens, dropping after close, and fatal messages
 * reaching stderr.
 */
#include "app/AppLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Matches the fixed 19-character local time that starts each line: a four-digit year and two-digit
// fields.
const QString kTimePattern = QStringLiteral(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");

class AppLogTest : public ::testing::Test
{
protected:
    // The log folder sits two levels below a temporary folder that does not have them yet, so open
    // must create the missing folders.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("config/logs"));
    }

    // Undoes every global setting a test may have changed: the hook, the open file and the
    // installed message handler.
    void TearDown() override
    {
        AppLog::setRotationHook(nullptr);
        AppLog::close();
        qInstallMessageHandler(nullptr);
    }

    QString logFile() const { return QDir(m_folder).filePath(QStringLiteral("oscillarium.log")); }

    static QByteArray read(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened reads as empty content.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The file names in the log folder other than the current log.
    QStringList rotatedFiles() const
    {
        // Names come back sorted; rotated names carry their timestamp.
        QStringList names = QDir(m_folder).entryList(QDir::Files, QDir::Name);
        names.removeAll(QStringLiteral("oscillarium.log"));
        return names;
    }

    // Runs `work` on a new thread with the given object name.
    template <typename F>
    static void onThread(const QString& name, F work)
    {
        // QThread::create runs the callable on the new thread, whose object name the log prints.
        // Waiting before returning puts each message in the file before the next case, so line
        // order equals case order.
        std::unique_ptr<QThread> thread(QThread::create(work));
        thread->setObjectName(name);
        thread->start();
        thread->wait();
    }

    // The length of the line a message of `text` from the calling thread
    // takes in the file: the time is of fixed width.
    static qint64 lineLength(const char* level, const QString& text)
    {
        // The length is the time, a blank, the thread name, the level word with its blanks, the
        // text and the line end. For a thread named Main, " Info: " and the 17-byte "reaches the
        // limit", that is 19+1+4+7+17+1 = 49.
        return 19 + 1 + QThread::currentThread()->objectName().toUtf8().size() + qint64(qstrlen(level)) +
               text.toUtf8().size() + 1;
    }

    QTemporaryDir m_dir;
    QString m_folder;
};

// Fills the log file with `size` bytes before the log is opened.
void prefill(const QString& path, qint64 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Writing in 1 MiB blocks reaches sizes near kMaxFileSize without a buffer that large;
    // truncation makes the file exactly size bytes.
    const QByteArray block(1 << 20, 'x');
    qint64 left = size;
    while (left > 0) {
        const qint64 n = std::min<qint64>(left, block.size());
        ASSERT_EQ(f.write(block.constData(), n), n);
        left -= n;
    }
}

// The time a log line starts with lies between the moments around its writing.
void expectTimeBetween(const QString& text, const QDateTime& before, const QDateTime& after)
{
    const QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    ASSERT_TRUE(t.isValid()) << text.toStdString();
    // Log times have whole seconds, so before is rounded down to its second. Otherwise a line
    // written in that same second would compare as earlier.
    EXPECT_GE(t, before.addMSecs(-before.time().msec())) << text.toStdString();
    EXPECT_LE(t, after) << text.toStdString();
}

// Holds the thread to log from, the message type, and the level word with the blanks expected
// around it.
struct LineCase {
    const char* thread;
    QtMsgType type;
    const char* level;
};

TEST_F(AppLogTest, LinesCarryTimeThreadNameAndLevelWord)
{
    // Debug and Info both write the word Info, and Critical writes Error.
    const LineCase cases[] = {
        {"Main", QtDebugMsg, " Info: "},
        {"Main", QtInfoMsg, " Info: "},
        {"Device[COM3]", QtWarningMsg, " Warning: "},
        {"ScriptThread", QtCriticalMsg, " Error: "},
        {"", QtDebugMsg, " Info: "}, // an unnamed thread: two blanks in a row
        {"", QtWarningMsg, " Warning: "},
        // A type Qt does not name (7 is still a value of the enum: its values
        // reach 4, so 0 to 7 are valid; a larger number would be undefined).
        {"FileThread", QtMsgType(7), " ???: "},
    };

    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_TRUE(AppLog::open(m_folder));
    EXPECT_EQ(AppLog::logPath(), logFile());
    int i = 0;
    for (const LineCase& c : cases) {
        const QString text = QStringLiteral("message %1").arg(i++);
        // Each message comes from its own thread so the line shows that thread's name. A type the
        // qDebug family cannot raise goes straight to the handler with an empty context.
        onThread(QString::fromLatin1(c.thread), [&] {
            switch (c.type) {
            case QtDebugMsg:
                qDebug("%s", qPrintable(text));
                break;
            case QtInfoMsg:
                qInfo("%s", qPrintable(text));
                break;
            case QtWarningMsg:
                qWarning("%s", qPrintable(text));
                break;
            case QtCriticalMsg:
                qCritical("%s", qPrintable(text));
                break;
            default:
                AppLog::messageHandler(c.type, QMessageLogContext(), text);
                break;
            }
        });
    }
    const QDateTime after = QDateTime::currentDateTime();

    const QByteArray content = read(logFile());
    ASSERT_TRUE(content.endsWith('\n'));
    const QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), int(std::size(cases)) + 1); // the last is the empty rest after the final line end
    // Splits each line into its time and the rest, which must be the name, the level word and the
    // numbered text exactly.
    const QRegularExpression re(QStringLiteral("^(%1) (.*)$").arg(kTimePattern));
    i = 0;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(i);
        const QRegularExpressionMatch m = re.match(lines.at(i));
        ASSERT_TRUE(m.hasMatch()) << lines.at(i).toStdString();
        expectTimeBetween(m.captured(1), before, after);
        EXPECT_EQ(m.captured(2),
                  QString::fromLatin1(c.thread) + QLatin1String(c.level) + QStringLiteral("message %1").arg(i));
        ++i;
    }
}

TEST_F(AppLogTest, OpeningAppendsToTheFileThatIsThere)
{
    QDir().mkpath(m_folder);
    prefill(logFile(), 5);
    // Opening keeps what is there: the five prefilled bytes stay ahead of the new line.
    ASSERT_TRUE(AppLog::open(m_folder));
    qInfo("appended");
    const QByteArray content = read(logFile());
    EXPECT_TRUE(content.startsWith("xxxxx")) << content.constData();
    EXPECT_TRUE(content.endsWith(" Info: appended\n")) << content.constData();
}

TEST_F(AppLogTest, NonAsciiTextIsStoredWholeAsUtf8)
{
    // The text includes a code point above U+FFFF, which QString holds as a surrogate pair and
    // which must reach the file as the same UTF-8 bytes toUtf8 gives.
    const QString text = QStringLiteral(u"Grüße – 温度 ±0.5 µs ✓ \U0001D11E");
    ASSERT_TRUE(AppLog::open(m_folder));
    onThread(QStringLiteral("Device[/dev/ttyÜSB0]"), [&] { qWarning("%s", text.toUtf8().constData()); });
    const QByteArray content = read(logFile());
    EXPECT_TRUE(content.endsWith(QByteArray(" Device[/dev/ttyÜSB0] Warning: ") + text.toUtf8() + '\n'))
        << content.constData();
}

// Eight threads write 10000 lines each at once. Every line must match the full pattern, and each
// writer's numbers must run 0, 1, 2 without gaps, so a split, merged or lost line fails.
TEST_F(AppLogTest, LinesOfManyThreadsNeverInterleave)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 10000;
    ASSERT_TRUE(AppLog::open(m_folder));
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([t] {
            for (int i = 0; i < kLines; ++i)
                qInfo("line %d of writer %d %s", i, t, "abcdefghijklmnopqrstuvwxyz0123456789");
        }));
        threads.back()->setObjectName(QStringLiteral("Writer%1").arg(t));
    }
    for (auto& thread : threads)
        thread->start();
    for (auto& thread : threads)
        thread->wait();

    const QByteArray content = read(logFile());
    const QList<QByteArray> lines = content.split('\n');
    // There is one more piece than lines: the empty rest after the last line end.
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    const QRegularExpression re(
        QStringLiteral("^%1 Writer(\\d) Info: line (\\d+) of writer (\\d) abcdefghijklmnopqrstuvwxyz0123456789$")
            .arg(kTimePattern));
    std::vector<int> next(kThreads, 0);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QRegularExpressionMatch m = re.match(QString::fromLatin1(lines.at(i)));
        ASSERT_TRUE(m.hasMatch()) << "line " << i << ": " << lines.at(i).constData();
        const int writer = m.captured(1).toInt();
        ASSERT_EQ(m.captured(3).toInt(), writer) << lines.at(i).constData();
        // Each writer's lines arrive whole and in its own order.
        ASSERT_EQ(m.captured(2).toInt(), next[writer]) << lines.at(i).constData();
        ++next[writer];
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kLines) << "writer " << t;
}

TEST_F(AppLogTest, AFileOfExactlyTheLimitStaysAndTheNextLineRotatesIt)
{
    const QString first = QStringLiteral("reaches the limit");
    QDir().mkpath(m_folder);
    // The prefill makes the first line end exactly at kMaxFileSize. The limit counts only when the
    // size goes past it, so no rotation happens yet.
    prefill(logFile(), AppLog::kMaxFileSize - lineLength(" Info: ", first));
    ASSERT_TRUE(AppLog::open(m_folder));

    qInfo("%s", qPrintable(first));
    EXPECT_EQ(QFileInfo(logFile()).size(), AppLog::kMaxFileSize);
    EXPECT_TRUE(rotatedFiles().isEmpty()) << rotatedFiles().join(QLatin1Char(',')).toStdString();

    // The line that takes the file past the limit is written, then the file
    // moves aside and a new, empty one begins.
    const QDateTime before = QDateTime::currentDateTime();
    qInfo("goes over the limit");
    const QDateTime after = QDateTime::currentDateTime();
    const QStringList rotated = rotatedFiles();
    ASSERT_EQ(rotated.size(), 1);
    // The rotated name carries the time of the move, with dots in place of colons in the time.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(R"(^oscillarium (\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d)\.log$)"))
            .match(rotated.first());
    ASSERT_TRUE(m.hasMatch()) << rotated.first().toStdString();
    const QDateTime stamp = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd hh.mm.ss"));
    EXPECT_GE(stamp, before.addMSecs(-before.time().msec()));
    EXPECT_LE(stamp, after);

    const QString rotatedPath = QDir(m_folder).filePath(rotated.first());
    // The old file holds the limit plus the whole line that crossed it, and nothing after it.
    EXPECT_EQ(QFileInfo(rotatedPath).size(),
              AppLog::kMaxFileSize + lineLength(" Info: ", QStringLiteral("goes over the limit")));
    EXPECT_TRUE(read(rotatedPath).endsWith(" Info: goes over the limit\n"));
    EXPECT_TRUE(QFileInfo::exists(logFile()));
    EXPECT_EQ(QFileInfo(logFile()).size(), 0);
    EXPECT_EQ(AppLog::logPath(), logFile());

    qInfo("first of the new file");
    const QByteArray fresh = read(logFile());
    EXPECT_EQ(fresh.count('\n'), 1);
    EXPECT_TRUE(fresh.endsWith(" Info: first of the new file\n")) << fresh.constData();
}

TEST_F(AppLogTest, ARotationWhileManyThreadsWriteLosesAndSplitsNoLine)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 2000;
    QDir().mkpath(m_folder);
    // Starting 1000 bytes below the limit means one of the concurrent lines crosses it while eight
    // threads write, and exactly one rotation must result.
    const qint64 prefilled = AppLog::kMaxFileSize - 1000;
    prefill(logFile(), prefilled);
    ASSERT_TRUE(AppLog::open(m_folder));
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([t] {
            for (int i = 0; i < kLines; ++i)
                qInfo("line %d of writer %d", i, t);
        }));
        threads.back()->setObjectName(QStringLiteral("Writer%1").arg(t));
    }
    for (auto& thread : threads)
        thread->start();
    for (auto& thread : threads)
        thread->wait();

    const QStringList rotated = rotatedFiles();
    ASSERT_EQ(rotated.size(), 1);
    const QByteArray old = read(QDir(m_folder).filePath(rotated.first()));
    ASSERT_GT(old.size(), AppLog::kMaxFileSize);
    // The file moved aside right after the line that took it past the limit.
    const QByteArray oldLines = old.mid(prefilled);
    ASSERT_TRUE(oldLines.endsWith('\n'));
    // The search starts before the final line end, so it finds where the last line begins. Since
    // that line began at or below the limit, it was the one that crossed it, and no later line
    // entered the old file.
    const qsizetype lastLineStart = oldLines.lastIndexOf('\n', oldLines.size() - 2) + 1;
    EXPECT_LE(prefilled + lastLineStart, AppLog::kMaxFileSize);

    // Every line is in one of the two files, whole, once, in its writer's order.
    const QList<QByteArray> lines = (oldLines + read(logFile())).split('\n');
    // Joined, both files hold every line exactly once.
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);
    const QRegularExpression re(QStringLiteral("^%1 Writer(\\d) Info: line (\\d+) of writer (\\d)$").arg(kTimePattern));
    std::vector<int> next(kThreads, 0);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QRegularExpressionMatch m = re.match(QString::fromLatin1(lines.at(i)));
        ASSERT_TRUE(m.hasMatch()) << "line " << i << ": " << lines.at(i).constData();
        const int writer = m.captured(1).toInt();
        ASSERT_EQ(m.captured(3).toInt(), writer);
        ASSERT_EQ(m.captured(2).toInt(), next[writer]);
        ++next[writer];
    }
}

// Counts hook calls; it is atomic because the hook runs on the writer thread and the test reads it
// on the main thread.
std::atomic<int> g_hookCalls{0};

// Qt hands a message raised inside a message handler to its default handler
// (stderr), so the qWarning here shows the path Qt's own warnings take; the
// direct call is the re-entry the log's recursive lock and writing flag must
// survive.
void warnDuringRotation()
{
    ++g_hookCalls;
    qWarning("raised during the rotation");
    AppLog::messageHandler(QtWarningMsg, QMessageLogContext(), QStringLiteral("raised during the rotation"));
}

// The hook runs inside a rotation while the writer holds the log lock. Its warnings must neither
// deadlock nor reach either file. The timed wait turns a deadlock into a failed process instead of
// a hung run.
TEST_F(AppLogTest, AWarningRaisedDuringRotationStaysOutOfTheFileAndDoesNotBlock)
{
    QDir().mkpath(m_folder);
    prefill(logFile(), AppLog::kMaxFileSize);
    ASSERT_TRUE(AppLog::open(m_folder));
    AppLog::setRotationHook(&warnDuringRotation);
    g_hookCalls = 0;

    std::unique_ptr<QThread> writer(QThread::create([] { qInfo("over the limit"); }));
    writer->start();
    if (!writer->wait(QDeadlineTimer(60000))) {
        // The writer holds the log lock for good; nothing else can log.
        std::fprintf(stderr, "the rotation blocked on its own warning\n");
        // std::_Exit skips atexit handlers and static destructors, so the process ends even with a
        // thread stuck.
        std::_Exit(1);
    }
    // One call shows the hook ran during the single rotation and the re-entrant messages triggered
    // no second one.
    EXPECT_EQ(g_hookCalls.load(), 1);
    AppLog::setRotationHook(nullptr);
    qInfo("after the rotation");

    const QStringList rotated = rotatedFiles();
    ASSERT_EQ(rotated.size(), 1);
    const QByteArray old = read(QDir(m_folder).filePath(rotated.first()));
    EXPECT_TRUE(old.endsWith(" Info: over the limit\n"));
    EXPECT_FALSE(old.contains("raised during the rotation"));
    const QByteArray fresh = read(logFile());
    EXPECT_FALSE(fresh.contains("raised during the rotation"));
    EXPECT_TRUE(fresh.endsWith(" Info: after the rotation\n")) << fresh.constData();
    EXPECT_EQ(fresh.count('\n'), 1);
}

TEST_F(AppLogTest, ARotationThatCannotMoveTheFileKeepsWritingAndTriesAgain)
{
    QDir().mkpath(m_folder);
    prefill(logFile(), AppLog::kMaxFileSize);
    // Every name a rotation in the next minute could take is in the way, so
    // each move fails.
    QStringList blockers;
    const QDateTime now = QDateTime::currentDateTime();
    // The range covers two seconds back and a minute ahead, so the time the writes take cannot
    // reach an unblocked name.
    for (int s = -2; s <= 60; ++s) {
        const QString name = QStringLiteral("oscillarium ") +
                             now.addSecs(s).toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")) + QStringLiteral(".log");
        QFile blocker(QDir(m_folder).filePath(name));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blockers.append(blocker.fileName());
    }
    ASSERT_TRUE(AppLog::open(m_folder));

    // With every target taken, the rename fails. The log keeps appending to the oversized file and
    // tries again on each later line.
    qInfo("first over the limit");
    qInfo("second over the limit");
    const QByteArray kept = read(logFile());
    EXPECT_EQ(kept.size(), AppLog::kMaxFileSize + lineLength(" Info: ", QStringLiteral("first over the limit")) +
                               lineLength(" Info: ", QStringLiteral("second over the limit")));
    // There are three pieces: the two added lines and the empty rest after the final line end.
    const QList<QByteArray> added = kept.mid(AppLog::kMaxFileSize).split('\n');
    ASSERT_EQ(added.size(), 3);
    EXPECT_TRUE(added.at(0).endsWith(" Info: first over the limit"));
    EXPECT_TRUE(added.at(1).endsWith(" Info: second over the limit"));
    // A blocker stays empty: a failed move never writes into the file standing in its way.
    for (const QString& blocker : std::as_const(blockers))
        EXPECT_EQ(QFileInfo(blocker).size(), 0) << blocker.toStdString();

    // Once the way is clear the next line moves the whole file aside.
    for (const QString& blocker : std::as_const(blockers))
        ASSERT_TRUE(QFile::remove(blocker));
    qInfo("third over the limit");
    const QStringList rotated = rotatedFiles();
    ASSERT_EQ(rotated.size(), 1);
    const QByteArray old = read(QDir(m_folder).filePath(rotated.first()));
    // The rotated file starts with all that was kept, so the failed attempts lost nothing.
    EXPECT_TRUE(old.startsWith(kept));
    EXPECT_TRUE(old.endsWith(" Info: third over the limit\n"));
    EXPECT_EQ(QFileInfo(logFile()).size(), 0);
    qInfo("in the new file");
    EXPECT_TRUE(read(logFile()).endsWith(" Info: in the new file\n"));
}

TEST_F(AppLogTest, LinesAfterCloseAreDropped)
{
    ASSERT_TRUE(AppLog::open(m_folder));
    qWarning("before close");
    AppLog::close();
    // After close, messages are dropped; the single line end shows only the line before close
    // reached the file.
    qWarning("after close");
    qCritical("after close too");
    const QByteArray content = read(logFile());
    EXPECT_TRUE(content.endsWith(" Warning: before close\n")) << content.constData();
    EXPECT_FALSE(content.contains("after close"));
    EXPECT_EQ(content.count('\n'), 1);
}

TEST_F(AppLogTest, ALogThatCannotBeOpenedLeavesTheProgramRunning)
{
    // A folder that cannot be made (a file stands in its way), and a log
    // name taken by a folder: the tests run as root, so no permissions.
    struct Case {
        const char* name;
        QString folder;
        QString blocker;
        bool blockerIsFolder;
    };
    const QString base = m_dir.path();
    // The first case puts a plain file where a parent folder must go, so the folders cannot be
    // made. The second puts a folder where the log file must go, so it cannot be opened as a file.
    const Case cases[] = {
        {"folder under a file", base + QStringLiteral("/plainfile/logs"), base + QStringLiteral("/plainfile"), false},
        {"log name is a folder", base + QStringLiteral("/taken"), base + QStringLiteral("/taken/oscillarium.log"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.blockerIsFolder) {
            ASSERT_TRUE(QDir().mkpath(c.blocker));
        } else {
            QFile f(c.blocker);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // open reports failure, and the messages after it must neither crash nor stop the program.
        EXPECT_FALSE(AppLog::open(c.folder));
        qInfo("nowhere to go");
        qWarning("nowhere to go");
        qCritical("nowhere to go");
        // Only in the first case is the folder sure not to exist; in the second it was made to
        // hold the blocking folder.
        if (!c.blockerIsFolder) {
            EXPECT_FALSE(QFileInfo::exists(c.folder));
        }
    }
    // The program goes on, and a later log that can be opened works.
    ASSERT_TRUE(AppLog::open(m_folder));
    qInfo("working again");
    EXPECT_TRUE(read(logFile()).endsWith(" Info: working again\n"));
}

// Fatal messages end the process, so each case runs in a child process.
TEST_F(AppLogTest, AFatalMessageReachesStandardErrorAlsoWithoutAnOpenFile)
{
    // The fast style forks the child straight from the current state, so the child keeps this
    // test's folder and thread, and each EXPECT_EXIT body runs only in the child.
    GTEST_FLAG_SET(death_test_style, "fast");
    enum class FileState { Open, Closed, NeverOpened };
    struct Case {
        const char* name;
        FileState state;
    };
    const Case cases[] = {
        {"open", FileState::Open}, {"closed", FileState::Closed}, {"never opened", FileState::NeverOpened}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed first, so any Fatal line in it can only come from this case's child.
        QFile::remove(logFile());
        const QString folder = m_folder;
        const FileState state = c.state;
        // qFatal aborts, so the child must die by SIGABRT. In every state its stderr must carry a
        // full line with the time, Main and the word Fatal.
        EXPECT_EXIT(
            {
                if (state == FileState::NeverOpened) {
                    // With no log opened, the handler is installed by hand, so the fatal message
                    // still passes through AppLog with no file.
                    qInstallMessageHandler(AppLog::messageHandler);
                } else {
                    AppLog::open(folder);
                    if (state == FileState::Closed)
                        AppLog::close();
                }
                QThread::currentThread()->setObjectName(QStringLiteral("Main"));
                qFatal("the end \xc3\xbc %d", 7);
            },
            ::testing::KilledBySignal(SIGABRT),
            "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} Main Fatal: the end .+ 7");
        // The parent reads what the child left. With the log open, the fatal line is in the file
        // as well; after close, or with no open, it is not.
        const QByteArray content = read(logFile());
        if (c.state == FileState::Open) {
            EXPECT_TRUE(content.endsWith(" Main Fatal: the end \xc3\xbc 7\n")) << content.constData();
        } else {
            EXPECT_FALSE(content.contains("Fatal")) << content.constData();
        }
    }
}

} // namespace
