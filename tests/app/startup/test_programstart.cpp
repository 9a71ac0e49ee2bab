// The program itself, started as a user starts it: on an X server of the
// test's own (Xvfb, OpenGL through Mesa), with a home folder of its own. The
// window must show and draw, close like a window manager closes it, and the
// process must end through the regular shut-down, leaving its settings, its
// log and the user's folders behind as a user would find them.

#include "tests/support/CompiledQml.h"
#include "tests/support/ProgramDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QString kFixtures = QStringLiteral(OSC_STARTUP_FIXTURES);
const QString kConfigRelative = QStringLiteral(".config/Quellstar Technology/Oscillarium");
const QString kFailedText = QStringLiteral("The application failed to load resources and will now exit.");

class StartUp : public ::testing::Test
{
protected:
    // One X server for every test of this file, smaller than a driven
    // test's: the window's first size fits it.
    static void SetUpTestSuite() { s_xvfb = new Xvfb(QStringLiteral("1280x800x24")); }
    static void TearDownTestSuite()
    {
        delete s_xvfb;
        s_xvfb = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(s_xvfb->display().isEmpty()) << "Xvfb did not start: " << s_xvfb->errors().toStdString();
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(QFileInfo(kProgram).isExecutable()) << kProgram.toStdString();
    }

    QString home() const { return m_home.path(); }
    QString configFolder() const { return m_home.filePath(kConfigRelative); }

    void installSettingsFixture(const QString& folder)
    {
        ASSERT_TRUE(ProgramDriver::installSettingsFixture(folder)) << folder.toStdString();
    }
    static QString installPortableCopy(const QString& folder) { return ProgramDriver::installPortableCopy(folder); }

    // One run on the suite's X server with this test's home folder; its
    // settings and log are read in `config` (the per-user folder unless
    // given).
    ProgramRun runAndClose(const QString& program, const QString& shot, const QMap<QString, QString>& extra = {},
                           const QStringList& arguments = {}, const QString& workingFolder = QString(),
                           const QString& config = QString())
    {
        ProgramDriver driver(s_xvfb->display(), home());
        if (!config.isEmpty())
            driver.setConfigFolder(config);
        return driver.runAndClose(program, shot, extra, arguments, workingFolder);
    }

    static void expectLogLines(const QString& logPath, const QString& mustContain)
    {
        const QStringList lines = readLines(logPath);
        ASSERT_FALSE(lines.isEmpty()) << logPath.toStdString();
        static const QRegularExpression format(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d Main (Info|Warning|Error): "));
        for (const QString& line : lines)
            EXPECT_TRUE(format.match(line).hasMatch()) << "log line: " << line.toStdString();
        if (!mustContain.isEmpty()) {
            bool found = false;
            for (const QString& line : lines)
                found = found || line.endsWith(mustContain);
            EXPECT_TRUE(found) << "no log line ends with: " << mustContain.toStdString();
        }
    }

    static inline const QString kProgram = ProgramDriver::builtProgram();
    static Xvfb* s_xvfb;
    QTemporaryDir m_home;
};

Xvfb* StartUp::s_xvfb = nullptr;

TEST_F(StartUp, FirstStartShowsTheWindowAndShutsDownThroughTheRegularCheck)
{
    installSettingsFixture(configFolder());
    const QString programFolder = QFileInfo(kProgram).absolutePath();

    const ProgramRun run = runAndClose(kProgram, QStringLiteral("startup-first.png"));
    ASSERT_TRUE(run.windowShown) << run.output.toStdString();
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The program ran its QML as compiled into it, as users run it.
    EXPECT_TRUE(run.environment.contains(QStringLiteral("HOME")));
    EXPECT_EQ(compiledqml::refusal(run.environment).toStdString(), "");
    // With no session and no task left the 200 ms check quits; the 20000 ms
    // limit would come far later.
    EXPECT_LT(run.shutDownMs, 15000);

    // The settings went back to the file, retired keys in their new places.
    const QMap<QString, QVariant> settings = readSettings(configFolder() + QStringLiteral("/app.nvd"));
    EXPECT_EQ(settings.value(QStringLiteral("app.auto.recentPorts")),
              QVariant(QVariantList{QStringLiteral("COM3"), QStringLiteral("10.0.0.5:5000")}));
    EXPECT_EQ(settings.value(QStringLiteral("app.lightDarkTheme")), QVariant(qlonglong(2)));
    // The retired keys hold nothing any more.
    EXPECT_TRUE(settings.value(QStringLiteral("app.recentPorts")).isNull());
    EXPECT_TRUE(settings.value(QStringLiteral("app.lightDarkAuto")).isNull());
    EXPECT_EQ(settings.value(QStringLiteral("app.consoleHeight")), QVariant(qlonglong(240)));
    // Defaults of the program's own files are never written.
    EXPECT_FALSE(settings.contains(QStringLiteral("app.nativeText")));

    // Every log line in the one format, the bad settings line reported.
    expectLogLines(configFolder() + QStringLiteral("/logs/oscillarium.log"),
                   QStringLiteral(" Warning: app.nvd:4 Malformed statement"));
    // That the window's bindings (the module singleton among them) all
    // resolved, the driver checks on every run: any QML message fails it.

    // The user's folders, made on this first start and remembered.
    const QString userFolder = home() + QStringLiteral("/Documents/Oscillarium");
    EXPECT_TRUE(QFileInfo(userFolder + QStringLiteral("/data")).isDir());
    EXPECT_TRUE(QFileInfo(userFolder + QStringLiteral("/scripts")).isDir());
    EXPECT_FALSE(QFileInfo::exists(userFolder + QStringLiteral("/db")));
    EXPECT_EQ(settings.value(QStringLiteral("app.userFolder")), QVariant(userFolder));

    // The build tree is no configuration folder.
    EXPECT_FALSE(QFileInfo::exists(programFolder + QStringLiteral("/app.nvd")));
    EXPECT_FALSE(QFileInfo::exists(programFolder + QStringLiteral("/logs")));

    // A second start finds everything in place and makes nothing new.
    const QSet<QString> before = listing(home(), QStringLiteral(".cache"));
    const ProgramRun second = runAndClose(kProgram, QStringLiteral("startup-second.png"));
    EXPECT_EQ(second.exitCode, 0) << second.output.toStdString();
    const QSet<QString> after = listing(home(), QStringLiteral(".cache"));
    EXPECT_EQ(QStringList(after.begin(), after.end()).join(QLatin1Char('\n')).toStdString(),
              QStringList(before.begin(), before.end()).join(QLatin1Char('\n')).toStdString());
    const QMap<QString, QVariant> again = readSettings(configFolder() + QStringLiteral("/app.nvd"));
    EXPECT_EQ(again.value(QStringLiteral("app.userFolder")), QVariant(userFolder));
    EXPECT_EQ(again.value(QStringLiteral("app.auto.recentPorts")),
              settings.value(QStringLiteral("app.auto.recentPorts")));
}

TEST_F(StartUp, RelativeCommandLineNamesAreTakenFromTheStartingFolder)
{
    // A pack archive that is none: opening it is refused with its path in
    // the log, which shows which file the program looked at.
    QTemporaryDir start;
    ASSERT_TRUE(start.isValid());
    const QString archive = start.filePath(QStringLiteral("broken.opz"));
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("not an archive\n") > 0);
    file.close();

    const ProgramRun run = runAndClose(kProgram, QString(), {}, {QStringLiteral("broken.opz")}, start.path());
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QString expected =
        QFileInfo(archive).canonicalFilePath() + QStringLiteral(" not installed: Invalid file format");
    expectLogLines(configFolder() + QStringLiteral("/logs/oscillarium.log"), expected);
}

TEST_F(StartUp, BrokenMainWindowEndsWithMinusOneAndStillWritesTheSettings)
{
    const struct {
        const char* name;
        QString url;
        QStringList qmlMessages; // the engine's report of the broken document
    } cases[] = {
        {"missing document",
         QStringLiteral("qrc:/qml/NoSuchWindow.qml"),
         {QStringLiteral("QQmlApplicationEngine failed to load component"),
          QStringLiteral("qrc:/qml/NoSuchWindow.qml: No such file or directory")}},
        {"root object is no window", QUrl::fromLocalFile(kFixtures + QStringLiteral("/NotAWindow.qml")).toString(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(configFolder()).removeRecursively();
        installSettingsFixture(configFolder());
        ProgramDriver driver(s_xvfb->display(), home());
        for (const QString& message : c.qmlMessages)
            driver.expectQmlMessage(message);
        const ProgramRun run = driver.runToEnd(kProgram, {{QStringLiteral("OSCILLARIUM_TEST_MAIN_WINDOW"), c.url}});
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << run.output.toStdString();
        EXPECT_EQ(run.exitCode, 255) << run.output.toStdString(); // -1 as the system reports it
        const QMap<QString, QVariant> settings = readSettings(configFolder() + QStringLiteral("/app.nvd"));
        EXPECT_EQ(settings.value(QStringLiteral("app.lightDarkTheme")), QVariant(qlonglong(2)));
        EXPECT_TRUE(settings.value(QStringLiteral("app.lightDarkAuto")).isNull());
        expectLogLines(configFolder() + QStringLiteral("/logs/oscillarium.log"),
                       QStringLiteral(" Error: ") + kFailedText);
    }
}

TEST_F(StartUp, WritableSettingsBesideTheProgramMakeItsFolderTheConfigurationFolder)
{
    QTemporaryDir portable;
    ASSERT_TRUE(portable.isValid());
    const QString program = installPortableCopy(portable.path());
    ASSERT_FALSE(program.isEmpty());

    const ProgramRun run = runAndClose(program, QString(), {}, {}, QString(), portable.path());
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();

    const QMap<QString, QVariant> settings = readSettings(portable.filePath(QStringLiteral("app.nvd")));
    EXPECT_EQ(settings.value(QStringLiteral("app.lightDarkTheme")), QVariant(qlonglong(2)));
    expectLogLines(portable.filePath(QStringLiteral("logs/oscillarium.log")),
                   QStringLiteral(" Warning: app.nvd:4 Malformed statement"));
    // The per-user configuration folder is left alone.
    EXPECT_FALSE(QFileInfo::exists(configFolder()));
}

TEST_F(StartUp, ReadOnlySettingsBesideTheProgramLeaveTheConfigurationToTheUser)
{
    // Root writes any file; without its privileges (a user namespace of
    // its own) the program sees the file's mode as a user does.
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("--user"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no user namespaces here: a read-only file cannot be shown to a process run as root";

    QTemporaryDir portable;
    ASSERT_TRUE(portable.isValid());
    const QString program = installPortableCopy(portable.path());
    ASSERT_FALSE(program.isEmpty());
    const QString portableSettings = portable.filePath(QStringLiteral("app.nvd"));
    ASSERT_TRUE(QFile::setPermissions(portableSettings, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = readAll(portableSettings);

    // unshare replaces itself with the program: the window belongs to the
    // process started here.
    const ProgramRun run = runAndClose(QStringLiteral("unshare"), QString(), {}, {QStringLiteral("--user"), program});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();

    // The per-user folder holds the settings and the log ...
    const QMap<QString, QVariant> settings = readSettings(configFolder() + QStringLiteral("/app.nvd"));
    EXPECT_EQ(settings.value(QStringLiteral("app.userFolder")),
              QVariant(home() + QStringLiteral("/Documents/Oscillarium")));
    EXPECT_TRUE(QFileInfo::exists(configFolder() + QStringLiteral("/logs/oscillarium.log")));
    // ... nothing of the installation's file was read ...
    EXPECT_NE(settings.value(QStringLiteral("app.consoleHeight")), QVariant(qlonglong(240)));
    // ... and the installation is left as it was.
    EXPECT_EQ(readAll(portableSettings), before);
    EXPECT_FALSE(QFileInfo::exists(portable.filePath(QStringLiteral("logs"))));
}

TEST_F(StartUp, WritableSettingsInAReadOnlyProgramFolderAreStillSaved)
{
    // Root writes into any folder; without its privileges (a user namespace
    // of its own) the program sees the folder's mode as a user does.
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("--user"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no user namespaces here: a read-only folder cannot be shown to a process run as root";

    QTemporaryDir portable;
    ASSERT_TRUE(portable.isValid());
    const QString program = installPortableCopy(portable.path());
    ASSERT_FALSE(program.isEmpty());
    // The installation came with a writable log folder; the folder itself,
    // like a program folder under Program Files, takes no new files.
    ASSERT_TRUE(QDir(portable.path()).mkdir(QStringLiteral("logs")));
    const QString settingsPath = portable.filePath(QStringLiteral("app.nvd"));
    const QFileDevice::Permissions settingsMode = QFile::permissions(settingsPath);
    const QFileDevice::Permissions folderMode = QFile::permissions(portable.path());
    ASSERT_TRUE(QFile::setPermissions(portable.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                           QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const QSet<QString> before = listing(portable.path(), QStringLiteral("logs"));

    const ProgramRun run = runAndClose(QStringLiteral("unshare"), QString(), {}, {QStringLiteral("--user"), program},
                                       QString(), portable.path());
    QFile::setPermissions(portable.path(), folderMode); // so that the folder can go
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();

    // The run's settings reached the installation's file, which keeps its mode ...
    const QMap<QString, QVariant> settings = readSettings(settingsPath);
    EXPECT_EQ(settings.value(QStringLiteral("app.lightDarkTheme")), QVariant(qlonglong(2)));
    EXPECT_TRUE(settings.value(QStringLiteral("app.lightDarkAuto")).isNull());
    EXPECT_EQ(settings.value(QStringLiteral("app.userFolder")),
              QVariant(home() + QStringLiteral("/Documents/Oscillarium")));
    EXPECT_EQ(QFile::permissions(settingsPath), settingsMode);
    const QString log = portable.filePath(QStringLiteral("logs/oscillarium.log"));
    expectLogLines(log, QStringLiteral(" Warning: app.nvd:4 Malformed statement"));
    EXPECT_FALSE(readAll(log).contains("Failed to write")) << readAll(log).constData();
    // ... nothing else appeared beside it, and the per-user folder was never used.
    const QSet<QString> after = listing(portable.path(), QStringLiteral("logs"));
    EXPECT_EQ(QStringList(after.begin(), after.end()).join(QLatin1Char('\n')).toStdString(),
              QStringList(before.begin(), before.end()).join(QLatin1Char('\n')).toStdString());
    EXPECT_FALSE(QFileInfo::exists(configFolder()));
}

} // namespace
