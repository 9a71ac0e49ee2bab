// Opening sessions: device addresses with port ranges, telemetry files with
// their limit, what is dropped on the window (files, folders, pack
// archives), and the two built-in pages.

#include "app/Application.h"
#include "app/PathSupport.h"
#include "app/settings/Preferences.h"
#include "core/nvdb/NVDB.h"
#include "device/DevicePort.h"
#include "platform/Interaction.h"

#include "tests/app/packs/PackTestSupport.h"
#include "tests/session/AcceptingFormats.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/PostedEvents.h"
#include "tests/support/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

class TestApplication : public Application
{
public:
    using Application::setPackManager;
    using Application::setPreferences;
};

struct Openers : ::testing::Test {
    kest::NVDB store{nullptr};
    Preferences preferences{nullptr, &store};
    TestApplication app;

    Openers() { app.setPreferences(&preferences); }

    QList<Session*> sessions() const
    {
        QList<Session*> list;
        for (int row = 0; row < app.rowCount(); ++row)
            list.append(app.data(app.index(row), Application::SessionRole).value<Session*>());
        return list;
    }
    QStringList titles() const
    {
        QStringList list;
        for (const Session* s : sessions())
            list.append(s->title());
        return list;
    }
    // Lets queued work (a file's opening, a session's removal) happen.
    static void settle() { settlePostedEvents(); }
};

// ---- device sessions ----

struct Opening {
    QString address;
    uint hint;
};

struct DeviceCase {
    const char* name;
    QList<Opening> before; // opened first
    Opening call;
    int result;            // the id expected; -1: the id of the first session opened before
    QStringList titles;    // every listed session afterwards, in order
    QStringList announced; // portOpened during the call
};

const QStringList kRangeOf10 = [] {
    QStringList t;
    for (int port = 5000; port < 5010; ++port)
        t.append(QStringLiteral("host:%1").arg(port));
    return t;
}();

const DeviceCase kDeviceCases[] = {
    {"the same address twice", {{"COM3", 47}}, {"COM3", 47}, -1, {"COM3"}, {}},
    {"another detect hint", {{"COM3", 47}}, {"COM3", 4}, 0, {"COM3"}, {}},
    {"blanks around the address", {{"COM3", 47}}, {" COM3 ", 47}, -1, {"COM3"}, {}},
    // The idle port is sent to the new text, and the tab shows it.
    {"other serial settings", {{"COM3", 47}}, {"com3:9600,8N1 ", 47}, -1, {"com3:9600,8N1"}, {}},
    {"a new address", {{"COM3", 47}}, {" COM4", 47}, 2, {"COM3", "COM4"}, {"COM4"}},
    {"a range of four",
     {},
     {"10.0.0.5:5000-5003", 47},
     4,
     {"10.0.0.5:5000", "10.0.0.5:5001", "10.0.0.5:5002", "10.0.0.5:5003"},
     {"10.0.0.5:5000-5003"}},
    {"a range beyond ten ports", {}, {"host:5000-5020", 47}, 10, kRangeOf10, {"host:5000-5020"}},
    {"a range running backwards", {}, {"host:7-3", 47}, 0, {}, {}},
    {"a range from port 0", {}, {"host:0-3", 47}, 0, {}, {}},
    {"a range past the last port", {}, {"host:65535-65540", 47}, 1, {"host:65535"}, {"host:65535-65540"}},
    {"a range at the largest number", {}, {"host:2147483640-2147483647", 47}, 0, {}, {}},
    {"a host with a dash", {}, {"my-host:5000-5003", 47}, 1, {"my-host:5000-5003"}, {"my-host:5000-5003"}},
    {"a range over an open port with another hint",
     {{"host:5001", 4}},
     {"host:5000-5001", 47},
     0,
     {"host:5001", "host:5000"},
     {}},
    {"a blank address", {}, {"   ", 47}, 0, {}, {}},
    {"an empty address", {}, {"", 47}, 0, {}, {}},
};

TEST_F(Openers, OpenDeviceCases)
{
    for (const DeviceCase& c : kDeviceCases) {
        SCOPED_TRACE(c.name);
        TestApplication fresh; // each case starts with no sessions
        fresh.setPreferences(&preferences);
        int firstId = 0;
        for (const Opening& o : c.before) {
            const int id = fresh.openDevice(o.address, o.hint, true, true);
            ASSERT_GT(id, 0);
            if (firstId == 0)
                firstId = id;
        }
        // Nothing answers here: the first attempts end, and the ports are
        // idle again, before the call.
        for (int row = 0; row < fresh.rowCount(); ++row) {
            Session* session = fresh.data(fresh.index(row), Application::SessionRole).value<Session*>();
            ASSERT_TRUE(QTest::qWaitFor([session] { return !session->device()->isConnecting(); }, 15000));
        }
        QSignalSpy announced(&fresh, &Application::portOpened);
        const int id = fresh.openDevice(c.call.address, c.call.hint, true, true);
        EXPECT_EQ(id, c.result < 0 ? firstId : c.result);

        QStringList titles;
        for (int row = 0; row < fresh.rowCount(); ++row)
            titles.append(fresh.data(fresh.index(row), Application::SessionRole).value<Session*>()->title());
        EXPECT_EQ(titles, c.titles);
        QStringList texts;
        for (const QList<QVariant>& args : announced)
            texts.append(args.at(0).toString());
        EXPECT_EQ(texts, c.announced);
    }
}

TEST_F(Openers, DeviceSessionIsSetUpForItsPort)
{
    QSignalSpy announced(&app, &Application::portOpened);
    const int id = app.openDevice(QStringLiteral(" 10.0.0.9:6020 "), 5, false, false);
    ASSERT_EQ(id, 1);
    Session* session = app.getSession(id);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->title(), QStringLiteral("10.0.0.9:6020"));
    EXPECT_EQ(session->qmlSource(), QStringLiteral("TabDevice.qml"));
    EXPECT_TRUE(session->closable());
    EXPECT_FALSE(session->visible());
    EXPECT_TRUE(session->device()->connectable());
    EXPECT_EQ(session->device()->address(), QStringLiteral("10.0.0.9:6020"));
    EXPECT_EQ(session->vars()->value(QStringLiteral("connection.detectHint")).toInt64(0), 5);
    EXPECT_FALSE(session->vars()->value(QStringLiteral("connection.useFactoryMode")).toBool(true));
    EXPECT_TRUE(session->autoReconnect());
    ASSERT_NE(session->device()->port(), nullptr);
    // Auto-reconnect tries at once.
    EXPECT_TRUE(session->device()->isConnecting());
    EXPECT_EQ(announced.count(), 1);

    // Opening it again visibly shows it; a hidden request never hides it.
    EXPECT_EQ(app.openDevice(QStringLiteral("10.0.0.9:6020"), 5, false, true), id);
    EXPECT_TRUE(session->visible());
    EXPECT_EQ(app.openDevice(QStringLiteral("10.0.0.9:6020"), 5, false, false), id);
    EXPECT_TRUE(session->visible());
    // Still the first attempt: a connecting port takes no other settings.
    EXPECT_TRUE(session->device()->isConnecting());
    // Another port of the same host is another device.
    EXPECT_EQ(app.openDevice(QStringLiteral("10.0.0.9:6021"), 5, false, false), 2);
}

// ---- file sessions ----

struct Files : Openers {
    // Whatever the files hold, they open.
    AcceptingFormats formats;
    QTemporaryDir dir;

    // Lets every file being opened finish (on the sessions' file threads),
    // then the queued work that follows.
    void settleFiles()
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [this] {
                for (const Session* s : sessions()) {
                    if (s->fileIsOpening())
                        return false;
                }
                return true;
            },
            15000));
        settle();
    }

    QString file(const QString& relative)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    static QUrl url(const QString& path) { return QUrl::fromLocalFile(path); }
};

TEST_F(Files, OpenFileGivesOneSessionPerFile)
{
    const QString path = file(QStringLiteral("Grüße 1.csv"));
    QSignalSpy opened(&app, &Application::fileOpened);

    const int id = app.openFile(url(path));
    ASSERT_EQ(id, 1);
    Session* session = app.getSession(id);
    EXPECT_EQ(session->title(), QStringLiteral("Grüße 1.csv"));
    EXPECT_EQ(session->qmlSource(), QStringLiteral("TabFile.qml"));
    EXPECT_FALSE(session->device()->connectable());
    // While it opens, the tab cannot be closed, and a second request finds it.
    EXPECT_TRUE(session->fileIsOpening());
    EXPECT_FALSE(session->closable());
    EXPECT_EQ(app.openFile(url(path)), id);

    settleFiles();
    EXPECT_FALSE(session->fileIsOpening());
    EXPECT_TRUE(session->closable());
    ASSERT_NE(session->telemetry(), nullptr);
    EXPECT_EQ(session->telemetry()->path(), path);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), path);

    // Found again, and shown, once open.
    session->setVisible(false);
    EXPECT_EQ(app.openFile(url(path)), id);
    EXPECT_TRUE(session->visible());
    // On Linux letter case makes another file.
    const QString upper = file(QStringLiteral("GRÜSSE 1.CSV"));
    EXPECT_EQ(app.openFile(url(upper)), 2);
    EXPECT_EQ(app.rowCount(), 2);
}

TEST_F(Files, OnlyLocalFilesOpen)
{
    EXPECT_EQ(app.openFile(QUrl(QStringLiteral("https://example.org/a.csv"))), 0);
    EXPECT_EQ(app.openFile(QUrl()), 0);
    EXPECT_EQ(app.rowCount(), 0);
}

TEST_F(Files, FiftyFileSessionsAtATime)
{
    // Device sessions and the built-in pages do not count.
    app.openDevice(QStringLiteral("COM3"), 47, true, true);
    app.openOverview();
    app.openPreferences();
    for (int i = 1; i <= 50; ++i)
        ASSERT_GT(app.openFile(url(file(QStringLiteral("f%1.csv").arg(i)))), 0) << i;
    MessageCapture capture;
    EXPECT_EQ(app.openFile(url(file(QStringLiteral("f51.csv")))), 0);
    EXPECT_EQ(capture.count(QtWarningMsg, QStringLiteral("Open file limit reached: Skipping f51.csv")), 1);
    EXPECT_EQ(app.rowCount(), 53);

    // Once one closes, the next file has room.
    settleFiles();
    app.getSession(10)->close();
    settleFiles();
    EXPECT_GT(app.openFile(url(file(QStringLiteral("f51.csv")))), 0);
}

// ---- dropped files and folders ----

TEST_F(Files, FolderOpensItsTelemetryFilesInNameOrderFoldersLast)
{
    file(QStringLiteral("drop/b.csv"));
    file(QStringLiteral("drop/A.otd"));
    file(QStringLiteral("drop/Z.QXD"));
    file(QStringLiteral("drop/notes.txt"));
    file(QStringLiteral("drop/sub/d.otdb"));
    file(QStringLiteral("drop/a-sub/e.phd"));
    // Links back up: to the dropped folder and to a folder on the way. Two
    // links to the top would double the walk at every level if folders
    // seen before were walked again.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("drop")), dir.filePath(QStringLiteral("drop/loop"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("drop")), dir.filePath(QStringLiteral("drop/loop2"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("drop/sub")), dir.filePath(QStringLiteral("drop/sub/self"))));

    const int first = app.openFiles({url(dir.filePath(QStringLiteral("drop")))});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(titles(), (QStringList{"A.otd", "b.csv", "Z.QXD", "e.phd", "d.otdb"}));

    // Dropped again: everything is open already and nothing new comes.
    settleFiles();
    EXPECT_EQ(app.openFiles({url(dir.filePath(QStringLiteral("drop")))}), 0);
    EXPECT_EQ(app.rowCount(), 5);
}

TEST_F(Files, DroppedFilesSkipTheUnknownAndTheOpen)
{
    const QString shown = file(QStringLiteral("shown.csv"));
    const int shownId = app.openFile(url(shown));
    const QString fresh = file(QStringLiteral("fresh.phd"));
    const QString text = file(QStringLiteral("readme.txt"));

    const int id =
        app.openFiles({url(text), QUrl(QStringLiteral("https://example.org/x.csv")), url(shown), url(fresh)});
    EXPECT_EQ(id, shownId + 1);
    EXPECT_EQ(titles(), (QStringList{"shown.csv", "fresh.phd"}));
}

// A dropped folder with nothing to open in it has no page to say so: the
// user is told, once for each such folder, in one box. A folder whose
// files are all shown already, or that holds a pack, had something.
TEST_F(Files, AFolderWithNothingToOpenIsToldOf)
{
    const QString empty = dir.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    const QString notes = QFileInfo(file(QStringLiteral("notes/readme.txt"))).path();
    file(QStringLiteral("notes/sub/more.txt"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("notes/hollow"))));
    const QString deep = QFileInfo(file(QStringLiteral("deep/sub/x.csv"))).path();
    const QString shownFolder = QFileInfo(file(QStringLiteral("shown/a.csv"))).path();
    ASSERT_GT(app.openFile(url(shownFolder + QStringLiteral("/a.csv"))), 0);
    settleFiles();
    const QString pack = QFileInfo(file(QStringLiteral("pack/broken.opz"))).path();
    const QString told = QStringLiteral("Nothing in \"%1\" could be opened");

    const struct {
        const char* name;
        QStringList dropped;
        QStringList lines; // of the box, in order
        int opened;        // sessions the drop adds
    } cases[] = {
        {"an empty folder", {empty}, {told.arg(empty)}, 0},
        {"files of no telemetry kind, folders without any", {notes}, {told.arg(notes)}, 0},
        {"a telemetry file in a folder below", {deep}, {}, 1},
        {"its files shown already", {shownFolder}, {}, 0},
        {"a pack archive", {pack}, {}, 0},
        {"two folders, one with nothing", {empty, deep, notes}, {told.arg(empty), told.arg(notes)}, 0},
        {"one folder twice", {empty, empty}, {told.arg(empty)}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settleFiles();
        const int before = app.rowCount();
        QList<QUrl> urls;
        for (const QString& path : c.dropped)
            urls.append(url(path));
        MessageCapture capture;
        {
            // Logged where a box would show.
            ScopedVariable unattended(platform::kNonInteractiveVariable, QByteArray("1"));
            app.openFiles(urls);
        }
        // A pack's refusal has a box of its own.
        QStringList critical = capture.texts(QtCriticalMsg);
        critical.removeIf([](const QString& text) { return text.startsWith(QLatin1String("broken.opz: ")); });
        EXPECT_EQ(critical, c.lines.isEmpty() ? QStringList() : QStringList{c.lines.join(QStringLiteral(": "))});
        EXPECT_EQ(app.rowCount() - before, c.opened);
    }
}

TEST_F(Files, FolderDepthIsBounded)
{
    // 40 folders inside each other, a file in each: the walk goes 32 deep.
    QString path = dir.filePath(QStringLiteral("deep"));
    for (int level = 0; level < 40; ++level) {
        path += QStringLiteral("/d%1").arg(level);
        file(path.mid(dir.path().size() + 1) + QStringLiteral("/f%1.csv").arg(level));
    }
    app.openFiles({url(dir.filePath(QStringLiteral("deep")))});
    const QStringList opened = titles();
    EXPECT_EQ(opened.size(), 31);
    EXPECT_EQ(opened.value(0), QStringLiteral("f0.csv"));
    EXPECT_EQ(opened.value(30), QStringLiteral("f30.csv"));
}

// ---- pack archives ----

struct Packs : Files {
    QTemporaryDir config;
    PackManager packs{nullptr, &app.tagDB()};
    QList<QList<PackOffer>> asked; // every question, in order
    QList<int> sessionsWhenAsked;
    bool answer = false;
    struct Report {
        QString source;
        QString name;
        QString version;
        bool success = false;
        QString text;
    };
    QList<Report> reports; // every install's outcome, in order

    Packs()
    {
        PathSupport::setConfigFolder(config.path());
        app.setPackManager(&packs);
        app.setPackConfirmer([this](const QList<PackOffer>& offers) {
            asked.append(offers);
            sessionsWhenAsked.append(app.rowCount());
            return answer;
        });
        app.setPackReporter([this](const PackOffer& offer, bool success, const QString& text) {
            reports.append({offer.source, offer.name, offer.version, success, text});
        });
    }
    ~Packs()
    {
        app.setPackManager(nullptr);
        PathSupport::setConfigFolder(QString());
    }

    // A pack archive as zip makes it: a manifest and a database file.
    QString archive(const QString& relative, const QString& name, const QString& version)
    {
        QTemporaryDir source;
        QDir(source.path()).mkpath(QStringLiteral("db"));
        QFile manifest(source.filePath(QStringLiteral("manifest.json")));
        EXPECT_TRUE(manifest.open(QIODevice::WriteOnly));
        manifest.write(QStringLiteral("{\"type\": \"packs\", \"name\": \"%1\", \"version\": \"%2\", "
                                      "\"description\": \"%1 clocks & more\"}\n")
                           .arg(name, version)
                           .toUtf8());
        manifest.close();
        QFile tdb(source.filePath(QStringLiteral("db/%1.tdb").arg(name)));
        EXPECT_TRUE(tdb.open(QIODevice::WriteOnly));
        tdb.write("products.name := \"Clock\"\n");
        tdb.close();
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QProcess zip;
        zip.setWorkingDirectory(source.path());
        zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), path, QStringLiteral(".")});
        EXPECT_TRUE(zip.waitForFinished(30000));
        EXPECT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
        return QFileInfo(path).canonicalFilePath();
    }
    bool installed(const QString& folderName) const
    {
        return QFileInfo(PathSupport::packFolder() + QLatin1Char('/') + folderName + QStringLiteral("/manifest.json"))
            .isFile();
    }
};

TEST_F(Packs, ArchivesFoundInFoldersAreOfferedTogetherAfterTheWalk)
{
    file(QStringLiteral("drop/run.csv"));
    file(QStringLiteral("drop/sub/more.csv"));
    const QString abc = archive(QStringLiteral("drop/abc.opz"), QStringLiteral("abc"), QStringLiteral("2.39.1.0"));
    const QString xyz = archive(QStringLiteral("drop/sub/XYZ.OPZ"), QStringLiteral("xyz"), QStringLiteral("2.39.0.5"));

    answer = true;
    app.openFiles({url(dir.filePath(QStringLiteral("drop")))});
    ASSERT_EQ(asked.size(), 1);
    // Asked once the walk was over: both telemetry files were open by then.
    EXPECT_EQ(sessionsWhenAsked.value(0), 2);
    const QList<PackOffer> offers = asked.value(0);
    ASSERT_EQ(offers.size(), 2);
    EXPECT_EQ(offers[0].name, QStringLiteral("abc"));
    EXPECT_EQ(offers[0].version, QStringLiteral("2.39.1.0"));
    EXPECT_EQ(offers[0].description, QStringLiteral("abc clocks & more"));
    EXPECT_EQ(offers[0].source, abc);
    EXPECT_EQ(offers[1].name, QStringLiteral("xyz"));
    EXPECT_EQ(offers[1].source, xyz);
    EXPECT_TRUE(installed(QStringLiteral("abc-v2.39.1.0")));
    EXPECT_TRUE(installed(QStringLiteral("xyz-v2.39.0.5")));
}

TEST_F(Packs, DeclinedArchivesStayUninstalled)
{
    file(QStringLiteral("drop/run.csv"));
    archive(QStringLiteral("drop/abc.opz"), QStringLiteral("abc"), QStringLiteral("2.39.1.0"));
    const QString named = archive(QStringLiteral("named.opz"), QStringLiteral("xyz"), QStringLiteral("2.39.0.5"));

    answer = false;
    const int first = app.openFiles({url(dir.filePath(QStringLiteral("drop"))), url(named)});
    EXPECT_EQ(first, 1); // the telemetry file opens all the same
    // The archive named on its own is asked about on its own.
    ASSERT_EQ(asked.size(), 2);
    ASSERT_EQ(asked.value(0).size(), 1);
    EXPECT_EQ(asked.value(0).value(0).source, named);
    ASSERT_EQ(asked.value(1).size(), 1);
    EXPECT_EQ(asked.value(1).value(0).name, QStringLiteral("abc"));
    EXPECT_FALSE(installed(QStringLiteral("abc-v2.39.1.0")));
    EXPECT_FALSE(installed(QStringLiteral("xyz-v2.39.0.5")));
}

TEST_F(Packs, AnExplicitArchiveIsInstalledOnlyWhenAccepted)
{
    const QString named = archive(QStringLiteral("abc.opz"), QStringLiteral("abc"), QStringLiteral("2.39.1.0"));
    answer = false;
    EXPECT_EQ(app.openFiles({url(named)}), 0);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(installed(QStringLiteral("abc-v2.39.1.0")));

    answer = true;
    EXPECT_EQ(app.openFiles({url(named)}), 0); // a pack opens no session
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(installed(QStringLiteral("abc-v2.39.1.0")));
    EXPECT_EQ(app.rowCount(), 0);
}

TEST_F(Packs, EachInstallReportsItsOutcome)
{
    const QString abc = archive(QStringLiteral("drop/abc.opz"), QStringLiteral("abc"), QStringLiteral("2.39.1.0"));
    const QString xyz = archive(QStringLiteral("xyz.opz"), QStringLiteral("xyz"), QStringLiteral("2.39.0.5"));

    answer = true;
    app.openFiles({url(dir.filePath(QStringLiteral("drop")))});
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].source, abc);
    EXPECT_TRUE(reports[0].success);
    EXPECT_EQ(reports[0].text, QStringLiteral("Success. Restart Oscillarium™ software to complete installation."));

    // The pack folder cannot be made: the installer's error is reported.
    MessageCapture capture;
    ASSERT_TRUE(QDir(PathSupport::packFolder()).removeRecursively());
    QFile blocker(PathSupport::packFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    app.openFiles({url(xyz)});
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[1].source, xyz);
    EXPECT_FALSE(reports[1].success);
    EXPECT_TRUE(reports[1].text.startsWith(QStringLiteral("Failed to create "))) << reports[1].text.toStdString();
    EXPECT_EQ(capture.count(QtWarningMsg, QStringLiteral("%1 not installed: %2").arg(xyz, reports[1].text)), 1);

    // Declined: nothing installed, nothing to report.
    answer = false;
    app.openFiles({url(abc)});
    EXPECT_EQ(reports.size(), 2);
}

TEST_F(Packs, ABrokenArchiveIsNeverOfferedButToldOf)
{
    const QString broken = file(QStringLiteral("broken.opz")); // empty: no zip archive
    const QString canonical = QFileInfo(broken).canonicalFilePath();
    answer = true;
    MessageCapture capture;
    app.openFiles({url(broken)});
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(capture.count(QtWarningMsg, QStringLiteral("%1 not installed: Invalid file format").arg(canonical)), 1);
    // Named on the command line or dropped, it has no page to show the
    // reason: the user is told.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].source, canonical);
    EXPECT_EQ(reports[0].name, QStringLiteral("broken.opz"));
    EXPECT_FALSE(reports[0].success);
    EXPECT_EQ(reports[0].text, QStringLiteral("Invalid file format"));
}

// Archives the walk of a dropped folder finds: the refused ones are told of
// with their reasons, in the order met, and the good one is still offered.
TEST_F(Packs, RefusedArchivesOfAFolderAreToldOfAndTheGoodOneOffered)
{
    const packtest::ToolResult made = packtest::runTool(
        packtest::pythonTool(), {QDir(packtest::fixtures()).filePath(QStringLiteral("make_hostile_archives.py")),
                                 dir.filePath(QStringLiteral("hostile"))});
    ASSERT_EQ(made.exitCode, 0) << made.output.constData();
    QDir drop(dir.filePath(QStringLiteral("drop")));
    ASSERT_TRUE(drop.mkpath(QStringLiteral(".")));
    for (const char* name : {"huge.opz", "too-many.opz", "nested-manifest.opz"}) {
        ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("hostile/") + QLatin1String(name)),
                                drop.filePath(QLatin1String(name))));
    }
    const QString abc = archive(QStringLiteral("drop/abc.opz"), QStringLiteral("abc"), QStringLiteral("2.39.1.0"));

    answer = true;
    app.openFiles({url(drop.path())});
    ASSERT_EQ(asked.size(), 1);
    ASSERT_EQ(asked[0].size(), 1);
    EXPECT_EQ(asked[0][0].source, abc);
    const struct {
        const char* name;
        QString text;
    } expected[] = {
        {"abc.opz", QStringLiteral("Success. Restart Oscillarium™ software to complete installation.")},
        {"huge.opz", QStringLiteral("Pack is too large: more than 1024 MB unpacked")},
        {"nested-manifest.opz", QStringLiteral("File is not compatible")},
        {"too-many.opz", QStringLiteral("Pack is too large: more than 10000 files")},
    };
    // Refused ones first, as the walk met them (by name), then the install.
    ASSERT_EQ(reports.size(), 4);
    QList<Report> ordered = reports.mid(3) + reports.mid(0, 3);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(QFileInfo(ordered[i].source).fileName(), QLatin1String(expected[i].name));
        EXPECT_EQ(ordered[i].text, expected[i].text);
        EXPECT_EQ(ordered[i].success, i == 0);
    }
    EXPECT_EQ(ordered[0].name, QStringLiteral("abc"));
    EXPECT_EQ(ordered[0].version, QStringLiteral("2.39.1.0"));
    EXPECT_EQ(ordered[1].name, QStringLiteral("huge.opz"));
    EXPECT_EQ(ordered[1].version, QString());
    EXPECT_TRUE(installed(QStringLiteral("abc-v2.39.1.0")));
}

// The question names each pack, its version and how much it unpacks to.
TEST_F(Packs, TheQuestionNamesThePackItsVersionAndItsUnpackedSize)
{
    const QString abc = archive(QStringLiteral("abc.opz"), QStringLiteral("abc"), QStringLiteral("2.39.1.0"));
    answer = false;
    app.openFiles({url(abc)});
    ASSERT_EQ(asked.size(), 1);
    ASSERT_EQ(asked[0].size(), 1);
    // The manifest and the database file, as written by archive().
    const quint64 bytes = quint64(QByteArray("{\"type\": \"packs\", \"name\": \"abc\", \"version\": \"2.39.1.0\", "
                                             "\"description\": \"abc clocks & more\"}\n")
                                      .size() +
                                  QByteArray("products.name := \"Clock\"\n").size());
    EXPECT_EQ(asked[0][0].unpackedBytes, bytes);

    PackOffer big = asked[0][0];
    big.unpackedBytes = quint64(5) * 1024 * 1024 + 300 * 1024;
    PackOffer other{QStringLiteral("xyz"), QStringLiteral("2.39.0.5"), QString(), QStringLiteral("/d/xyz.opz"), 2048};
    PackOffer tiny{QStringLiteral("t"), QStringLiteral("2.39"), QString(), QStringLiteral("/d/t.opz"), 1023};
    PackOffer gigantic{QStringLiteral("g"), QStringLiteral("2.39"), QString(), QStringLiteral("/d/g.opz"),
                       quint64(3) << 40};
    const QString text = Application::packQuestion({big, other});
    EXPECT_TRUE(text.startsWith(QStringLiteral("Install these device support packs?\n\nPack: abc\nVersion: "
                                               "2.39.1.0\nUnpacked size: 5.3 MB\nabc clocks & more\nFrom: ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n\nPack: xyz\nVersion: 2.39.0.5\nUnpacked size: 2.0 KB\nFrom: ")))
        << text.toStdString();
    EXPECT_TRUE(Application::packQuestion({other}).startsWith(QStringLiteral("Install this device support pack?")));
    EXPECT_TRUE(Application::packQuestion({tiny}).contains(QStringLiteral("\nUnpacked size: 1023 bytes\n")));
    EXPECT_TRUE(Application::packQuestion({gigantic}).contains(QStringLiteral("\nUnpacked size: 3072.0 GB\n")));
}

// The preferences page's install: one archive, asked about before it is
// installed, with the installer's text or the refusal as the outcome.
TEST_F(Packs, APickedArchiveIsAskedAboutThenInstalled)
{
    const QString abc = archive(QStringLiteral("abc.opz"), QStringLiteral("abc"), QStringLiteral("2.39.1.0"));
    const QString broken = file(QStringLiteral("broken.opz"));
    const QVariantMap declined{{QStringLiteral("declined"), true}};
    const auto outcome = [](const QString& result) {
        return QVariantMap{{QStringLiteral("declined"), false}, {QStringLiteral("result"), result}};
    };

    answer = false;
    EXPECT_EQ(app.installPack(abc), declined);
    ASSERT_EQ(asked.size(), 1);
    ASSERT_EQ(asked[0].size(), 1);
    EXPECT_EQ(asked[0][0].name, QStringLiteral("abc"));
    EXPECT_EQ(asked[0][0].version, QStringLiteral("2.39.1.0"));
    EXPECT_EQ(asked[0][0].description, QStringLiteral("abc clocks & more"));
    EXPECT_EQ(asked[0][0].source, abc);
    EXPECT_FALSE(installed(QStringLiteral("abc-v2.39.1.0")));

    answer = true;
    EXPECT_EQ(app.installPack(abc), outcome(QString()));
    EXPECT_TRUE(installed(QStringLiteral("abc-v2.39.1.0")));
    // Again: the folder is replaced, with success.
    EXPECT_EQ(app.installPack(abc), outcome(QString()));
    EXPECT_EQ(asked.size(), 3);

    // No pack: the reason, and nobody asked.
    MessageCapture capture;
    EXPECT_EQ(app.installPack(broken), outcome(QStringLiteral("Invalid file format")));
    EXPECT_EQ(asked.size(), 3);
    EXPECT_EQ(capture.count(QtWarningMsg, QStringLiteral("%1 not installed: Invalid file format").arg(broken)), 1);
}

// Nobody at the screen: the question box answers No by itself.
TEST(PackQuestion, NonInteractiveRunDeclines)
{
    MessageCapture capture;
    {
        ScopedVariable unattended(platform::kNonInteractiveVariable, QByteArray("1"));
        EXPECT_FALSE(
            Application::askToInstallPacks({{QStringLiteral("abc"), QStringLiteral("2.39.1.0"),
                                             QStringLiteral("ABC clocks"), QStringLiteral("/d/abc.opz"), 1536}}));
    }
    ASSERT_EQ(capture.messages().size(), 1);
    const QString question = capture.messages().value(0).text;
    for (const char* part : {"abc", "2.39.1.0", "1.5 KB", "ABC clocks", "/d/abc.opz"})
        EXPECT_TRUE(question.contains(QLatin1String(part))) << part << ": " << question.toStdString();
}

// ---- built-in pages ----

TEST_F(Openers, OverviewIsOneSessionRememberedForTheNextStart)
{
    QSignalSpy ateMode(&app, &Application::ateModeChanged);
    const int id = app.openOverview();
    ASSERT_GT(id, 0);
    Session* overview = app.getSession(id);
    EXPECT_EQ(overview->title(), QStringLiteral("Overview"));
    EXPECT_EQ(overview->qmlSource(), QStringLiteral("TabOverview.qml"));
    EXPECT_TRUE(overview->closable());
    EXPECT_TRUE(app.ateMode());
    EXPECT_EQ(preferences.get(QStringLiteral("app.ateMode")), QVariant(true));
    EXPECT_EQ(ateMode.count(), 1);

    EXPECT_EQ(app.openOverview(), id);
    EXPECT_EQ(ateMode.count(), 1);
    // Hidden, it is shown again (and the mode announced again).
    overview->setVisible(false);
    EXPECT_EQ(app.openOverview(), id);
    EXPECT_TRUE(overview->visible());
    EXPECT_EQ(ateMode.count(), 2);

    overview->close();
    settle();
    EXPECT_EQ(preferences.get(QStringLiteral("app.ateMode")), QVariant(false));
    const int again = app.openOverview();
    EXPECT_GT(again, id);
    EXPECT_EQ(app.rowCount(), 1);
}

TEST_F(Openers, PreferencesIsOneSession)
{
    const int id = app.openPreferences();
    Session* page = app.getSession(id);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), QStringLiteral("Preferences"));
    EXPECT_EQ(page->qmlSource(), QStringLiteral("TabPreferences.qml"));
    page->setVisible(false);
    EXPECT_EQ(app.openPreferences(), id);
    EXPECT_TRUE(page->visible());
    page->close();
    settle();
    EXPECT_GT(app.openPreferences(), id);
    EXPECT_EQ(app.rowCount(), 1);
}

} // namespace
