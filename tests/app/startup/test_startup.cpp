// The program itself, started as a user starts it: on an X server of the
// test's own (Xvfb, OpenGL through Mesa), with a home folder of its own. The
// window must show and draw, close like a window manager closes it, and the
// process must end through the regular shut-down, leaving its settings, its
// log and the user's folders behind as a user would find them.

#include "XClient.h"

#include "core/kcl/Kcl_Compiler.h"
#include "core/kcl/Kest_Exception.h"
#include "qtvalue/QtValue.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <csignal>
#include <memory>

// Readable failure messages for compared settings.
void PrintTo(const QVariant& value, std::ostream* os)
{
    *os << value.typeName() << " " << QtValue::toDisplayString(QtValue::fromVariant(value)).toStdString();
}

namespace {

constexpr int kStartTimeoutMs = 60000; // a loaded two-core machine renders slowly
constexpr int kExitTimeoutMs = 30000;  // beyond the program's own 20000 ms limit

const QString kProgram = QStringLiteral(OSC_PROGRAM);
const QString kFixtures = QStringLiteral(OSC_STARTUP_FIXTURES);
const QString kArtifacts = QStringLiteral(OSC_TEST_ARTIFACTS);

const QString kConfigRelative = QStringLiteral(".config/Quellstar Technology/Oscillarium");
const QString kFailedText = QStringLiteral("The application failed to load resources and will now exit.");

// The X server and the program end with the test process, however it ends
// (a killed test must leave nothing running behind).
void endWithParent(QProcess& process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// One X server for every test of this file.
class Xvfb
{
public:
    Xvfb()
    {
        // -displayfd picks a free display and writes its number once the
        // server accepts connections: no guessing, no waiting on a timer.
        m_process.setProgram(QStringLiteral("Xvfb"));
        m_process.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp")});
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        endWithParent(m_process);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return;
        QByteArray line;
        while (!line.contains('\n') && m_process.state() == QProcess::Running) {
            if (!m_process.waitForReadyRead(30000))
                break;
            line += m_process.readAllStandardOutput();
        }
        bool ok = false;
        const int number = line.trimmed().toInt(&ok);
        if (ok)
            m_display = ":" + QByteArray::number(number);
    }
    ~Xvfb()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }

    QByteArray display() const { return m_display; }
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QByteArray m_display;
};

// The settings file as "key := value" statements, each value read back.
QMap<QString, QVariant> readSettings(const QString& path)
{
    QMap<QString, QVariant> settings;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return settings;
    kest::Kcl_Compiler compiler;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const int at = line.indexOf(" := ");
        if (at <= 0)
            continue;
        const QByteArray value = line.mid(at + 4);
        try {
            settings.insert(QString::fromUtf8(line.left(at)),
                            QtValue::toVariant(compiler.parseLiteral(value.constData(), int(value.size()))));
        } catch (const kest::Kest_Exception&) {
            settings.insert(QString::fromUtf8(line.left(at)), QStringLiteral("<unreadable>"));
        }
    }
    return settings;
}

// Every file and folder below root, as paths relative to it.
QSet<QString> listing(const QString& root, const QString& skip = QString())
{
    QSet<QString> paths;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString relative = base.relativeFilePath(it.next());
        if (!skip.isEmpty() && (relative == skip || relative.startsWith(skip + QLatin1Char('/'))))
            continue;
        paths.insert(relative);
    }
    return paths;
}

bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    const QDir base(from);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + base.relativeFilePath(source);
        const bool ok = it.fileInfo().isDir() ? QDir().mkpath(target)
                                              : QDir().mkpath(QFileInfo(target).path()) && QFile::copy(source, target);
        if (!ok)
            return false;
    }
    return true;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

struct ProgramRun {
    int exitCode = -2;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    bool windowShown = false;
    qint64 shutDownMs = -1; // from the close request to the end of the process
    QString output;
};

class StartUp : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_xvfb = new Xvfb;
        QDir().mkpath(kArtifacts);
    }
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
        QDir(m_home.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString home() const { return m_home.path(); }
    QString runtimeFolder() const { return m_home.filePath(QStringLiteral("runtime")); }
    QString configFolder() const { return m_home.filePath(kConfigRelative); }

    void installSettingsFixture(const QString& folder)
    {
        QDir().mkpath(folder);
        const QString target = folder + QStringLiteral("/app.nvd");
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(kFixtures + QStringLiteral("/app.nvd"), target));
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }

    // A copy of the program with its folders and the settings fixture, as a
    // portable installation carries it. Gives the copied program, or an
    // empty text when something could not be copied.
    QString installPortableCopy(const QString& folder)
    {
        const QString program = folder + QStringLiteral("/oscillarium");
        if (!QFile::copy(kProgram, program))
            return QString();
        const QString programFolder = QFileInfo(kProgram).absolutePath();
        for (const char* name : {"prefs", "db", "docs"}) {
            if (!copyTree(programFolder + QLatin1Char('/') + QLatin1String(name),
                          folder + QLatin1Char('/') + QLatin1String(name)))
                return QString();
        }
        installSettingsFixture(folder);
        return program;
    }

    QProcessEnvironment environment(const QMap<QString, QString>& extra = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Nothing of the machine's own desktop set-up may leak in.
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_CONFIG_DIRS",
              "XDG_DATA_DIRS", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM", "QML_IMPORT_PATH", "QT_PLUGIN_PATH"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(s_xvfb->display()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Caches are the libraries' business, not the program's files.
        env.insert(QStringLiteral("QML_DISABLE_DISK_CACHE"), QStringLiteral("1"));
        env.insert(QStringLiteral("MESA_SHADER_CACHE_DISABLE"), QStringLiteral("true"));
        // Whatever goes wrong, no message box may wait for a user.
        env.insert(QStringLiteral("OSCILLARIUM_NONINTERACTIVE"), QStringLiteral("1"));
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }

    // Starts the program, waits for its window, keeps a screenshot under
    // the name `shot` (when given), closes the window and waits for the end.
    ProgramRun runAndClose(const QString& program, const QString& shot, const QMap<QString, QString>& extra = {},
                           const QStringList& arguments = {}, const QString& workingFolder = QString())
    {
        ProgramRun run;
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        if (!workingFolder.isEmpty())
            process.setWorkingDirectory(workingFolder);
        process.setProcessEnvironment(environment(extra));
        process.setProcessChannelMode(QProcess::MergedChannels);
        endWithParent(process);
        process.start();
        if (!process.waitForStarted(10000)) {
            ADD_FAILURE() << "the program did not start";
            return run;
        }
        XClient x(s_xvfb->display());
        EXPECT_TRUE(x.isOpen());
        const unsigned long window = x.waitForWindow(process.processId(), kStartTimeoutMs);
        run.windowShown = window != 0;
        EXPECT_NE(window, 0u) << "no window appeared";
        if (window) {
            EXPECT_EQ(x.title(window), QStringLiteral("Oscillarium™ Software"));
            // Logo, title bar and anti-aliased text: far more than a cleared window.
            EXPECT_TRUE(x.waitForDrawing(window, 16, kStartTimeoutMs)) << "the window was never drawn";
            // Start-up gives the window its icon before the first frame is drawn.
            EXPECT_TRUE(x.hasIcon(window)) << "the window has no icon from the icon theme";
            if (!shot.isEmpty())
                checkScreenshot(x.geometry(window), shot);
            EXPECT_TRUE(x.sendDeleteWindow(window)) << "the window does not take WM_DELETE_WINDOW";
        }
        QElapsedTimer clock;
        clock.start();
        const bool finished = process.waitForFinished(kExitTimeoutMs);
        run.shutDownMs = clock.elapsed();
        if (!finished) {
            ADD_FAILURE() << "the program did not end";
            process.kill();
            process.waitForFinished(10000);
        }
        run.exitCode = process.exitCode();
        run.exitStatus = process.exitStatus();
        run.output = QString::fromLocal8Bit(process.readAll());
        return run;
    }

    // The program without a window of its own: it must end by itself.
    ProgramRun runToEnd(const QString& program, const QMap<QString, QString>& extra)
    {
        ProgramRun run;
        QProcess process;
        process.setProgram(program);
        process.setProcessEnvironment(environment(extra));
        process.setProcessChannelMode(QProcess::MergedChannels);
        endWithParent(process);
        process.start();
        if (!process.waitForFinished(kStartTimeoutMs)) {
            ADD_FAILURE() << "the program did not end";
            process.kill();
            process.waitForFinished(10000);
        }
        run.exitCode = process.exitCode();
        run.exitStatus = process.exitStatus();
        run.output = QString::fromLocal8Bit(process.readAll());
        return run;
    }

    // The whole screen as the user sees it, kept for people to look at;
    // the window's part of it must hold a drawn page.
    void checkScreenshot(const QRect& windowRect, const QString& name)
    {
        const QString path = kArtifacts + QLatin1Char('/') + name;
        QFile::remove(path);
        QProcess import;
        import.setProgram(QStringLiteral("import"));
        import.setArguments({QStringLiteral("-display"), QString::fromLatin1(s_xvfb->display()),
                             QStringLiteral("-window"), QStringLiteral("root"), path});
        import.start();
        ASSERT_TRUE(import.waitForFinished(30000));
        ASSERT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();
        const QImage screen(path);
        ASSERT_FALSE(screen.isNull()) << path.toStdString();
        ASSERT_TRUE(screen.rect().contains(windowRect)) << "window outside the screen";
        const QImage window = screen.copy(windowRect);
        EXPECT_GE(distinctColours(window), 16) << "the screenshot shows a blank window: " << path.toStdString();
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
    // The window's bindings (the module singleton among them) all resolved.
    for (const QString& line : readLines(configFolder() + QStringLiteral("/logs/oscillarium.log")))
        EXPECT_FALSE(line.contains(QStringLiteral("MainWindow.qml"))) << line.toStdString();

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
    } cases[] = {
        {"missing document", QStringLiteral("qrc:/qml/NoSuchWindow.qml")},
        {"root object is no window", QUrl::fromLocalFile(kFixtures + QStringLiteral("/NotAWindow.qml")).toString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(configFolder()).removeRecursively();
        installSettingsFixture(configFolder());
        const ProgramRun run = runToEnd(kProgram, {{QStringLiteral("OSCILLARIUM_TEST_MAIN_WINDOW"), c.url}});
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

    const ProgramRun run = runAndClose(program, QString());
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

    const ProgramRun run = runAndClose(QStringLiteral("unshare"), QString(), {}, {QStringLiteral("--user"), program});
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
