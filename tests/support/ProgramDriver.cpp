// The program itself, started as a user starts it: on an X server of the
// test's own (Xvfb, OpenGL through Mesa), with a home folder of its own. The
// window must show and draw, close like a window manager closes it, and the
// process must end through the regular shut-down, leaving its settings, its
// log and the user's folders behind as a user would find them.

#include "ProgramDriver.h"

#include "AccessibilityBus.h"
#include "CompiledQml.h"
#include "SimProcess.h"
#include "WindowManager.h"

#include "core/kcl/Kcl_Compiler.h"
#include "core/kcl/Kest_Exception.h"
#include "qtvalue/QtValue.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Readable failure messages for compared settings.
void PrintTo(const QVariant& value, std::ostream* os)
{
    *os << value.typeName() << " " << QtValue::toDisplayString(QtValue::fromVariant(value)).toStdString();
}

namespace {

const QString kProgram = QStringLiteral(OSC_PROGRAM);
const QString kFixtures = QStringLiteral(OSC_STARTUP_FIXTURES);
const QString kProgramData = QStringLiteral(OSC_PROGRAM_DATA);
const QString kArtifacts = QStringLiteral(OSC_TEST_ARTIFACTS);

const QString kConfigRelative = QStringLiteral(".config/Quellstar Technology/Oscillarium");
// The start tab is current when the window first shows.
// The product and its version, then the tabs of ProgramDriver::Options::firstTabs.
const QString kWindowTitle = QStringLiteral("^Quellstar Oscillarium™ \\d+\\.\\d+\\.\\d+ - (%1)$");

// The screenshots kept by the tests of this process, listed when it ends.
class KeptFiles
{
public:
    ~KeptFiles()
    {
        if (m_paths.empty())
            return;
        std::printf("\nScreenshots kept:\n");
        for (const std::string& path : m_paths)
            std::printf("  %s\n", path.c_str());
        std::fflush(stdout);
    }
    // A screenshot taken again under the same name is listed once.
    void add(const QString& path)
    {
        const std::string kept = path.toStdString();
        if (std::find(m_paths.begin(), m_paths.end(), kept) == m_paths.end())
            m_paths.push_back(kept);
    }

private:
    std::vector<std::string> m_paths;
};

KeptFiles& keptFiles()
{
    static KeptFiles files;
    return files;
}

} // namespace

// The X server and the program end with the test process, however it ends
// (a killed test must leave nothing running behind).
void endWithParent(QProcess& process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(waitLimitMs(10000)))
        process.kill();
    process.waitForFinished(waitLimitMs(10000));
}

Xvfb::Xvfb(const QString& screen)
{
    // -displayfd picks a free display and writes its number once the
    // server accepts connections: no guessing, no waiting on a timer. -r:
    // no key repeats; on a loaded machine xdotool's release of a key can
    // come later than the repeat delay, and a typed address held a digit
    // twice.
    m_process.setProgram(QStringLiteral("Xvfb"));
    m_process.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                            QStringLiteral("-r")});
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    endWithParent(m_process);
    m_process.start();
    if (!m_process.waitForStarted(waitLimitMs(10000)))
        return;
    QByteArray line;
    while (!line.contains('\n') && m_process.state() == QProcess::Running) {
        if (!m_process.waitForReadyRead(waitLimitMs(30000)))
            break;
        line += m_process.readAllStandardOutput();
    }
    bool ok = false;
    const int number = line.trimmed().toInt(&ok);
    if (ok)
        m_display = ":" + QByteArray::number(number);
}

Xvfb::~Xvfb() { stopProcess(m_process); }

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
QSet<QString> listing(const QString& root, const QString& skip)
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

namespace {

QString writeWindowFixture(const QString& fixture, const QString& to, const QByteArray& marker,
                           const QByteArray& replacement)
{
    QFile source(fixture);
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    QByteArray text = source.readAll();
    text.replace(marker, replacement);
    QFile window(to);
    if (!window.open(QIODevice::WriteOnly) || window.write(text) != text.size())
        return QString();
    return to;
}

} // namespace

QString writeAddressedWindow(const QString& fixture, const QString& to, const QString& address)
{
    return writeWindowFixture(fixture, to, "@ADDRESS@", address.toUtf8());
}

QString writeDevicesWindow(const QString& fixture, const QString& to, const QList<WindowDevice>& devices)
{
    QByteArrayList entries;
    for (const WindowDevice& device : devices)
        entries.append("{\"address\": \"" + device.simulator->address().toUtf8() +
                       "\", \"detectHint\": " + QByteArray::number(device.detectHint) + "}");
    return writeWindowFixture(fixture, to, "@DEVICES@", entries.join(", "));
}

unsigned long startOnAddressedWindow(ProgramDriver& driver, const QString& pack, const QString& fixture,
                                     const QString& address)
{
    const QString program = driver.stage();
    if (program.isEmpty()) {
        ADD_FAILURE() << "the program was not staged";
        return 0;
    }
    const QString folder = QFileInfo(program).absolutePath();
    if (!copyTree(pack, folder + QStringLiteral("/packs/") + QFileInfo(pack).fileName())) {
        ADD_FAILURE() << "the pack " << pack.toStdString() << " was not copied";
        return 0;
    }
    const QString window =
        writeAddressedWindow(fixture, folder + QLatin1Char('/') + QFileInfo(fixture).fileName(), address);
    if (window.isEmpty()) {
        ADD_FAILURE() << "the window " << fixture.toStdString() << " was not written";
        return 0;
    }
    if (!driver.start(program, {}, {{QStringLiteral("OSCILLARIUM_TEST_MAIN_WINDOW"), window}})) {
        ADD_FAILURE() << "the program did not start: " << driver.errorString().toStdString();
        return 0;
    }
    return driver.waitForWindow();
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

long differingPixels(const QString& a, const QString& b)
{
    QProcess compare;
    compare.start(QStringLiteral("compare"),
                  {QStringLiteral("-metric"), QStringLiteral("AE"), a, b, QStringLiteral("null:")});
    if (!compare.waitForFinished(waitLimitMs(30000)))
        return -1;
    // The count goes to the error channel; exit code 1 means "they differ".
    bool ok = false;
    const long count = QString::fromLatin1(compare.readAllStandardError()).trimmed().toLong(&ok);
    return ok ? count : -1;
}

int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

QStringList qmlMessages(const QStringList& logLines)
{
    // "<time> <thread> Warning: <message>" (a thread name may be empty or
    // hold blanks). The QML engine begins its messages with the document's
    // URL and the place in it, or names itself; its other messages (type
    // resolution, imports) name a document.
    static const QRegularExpression level(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d .*? (Warning|Error|Fatal): (.*)$"));
    static const QRegularExpression qml(
        QStringLiteral("^((qrc|file|https?):\\S*|<Unknown File>)(:\\d+){0,2}: |^QQml|^QML |\\.qml\\b|\\.m?js:\\d+"));
    QStringList out;
    for (const QString& line : logLines) {
        const QRegularExpressionMatch match = level.match(line);
        if (match.hasMatch() && qml.match(match.captured(2)).hasMatch())
            out.append(line);
    }
    return out;
}

QString artifactFolder()
{
    QString test = QStringLiteral("no-test");
    if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info())
        test = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
    // Parameterised names hold slashes.
    test.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString folder = kArtifacts + QLatin1Char('/') + test;
    QDir().mkpath(folder);
    return folder;
}

ProgramDriver::ProgramDriver() : ProgramDriver(Options{}) {}

ProgramDriver::ProgramDriver(const Options& options) : m_options(options)
{
    m_xvfb = std::make_unique<Xvfb>(options.screen);
    m_display = m_xvfb->display();
    if (m_display.isEmpty()) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_xvfb->errors();
        return;
    }
    m_ownHome = std::make_unique<QTemporaryDir>();
    if (!m_ownHome->isValid()) {
        m_error = QStringLiteral("no home folder: ") + m_ownHome->errorString();
        return;
    }
    m_home = m_ownHome->path();
    prepareHome();
    if (options.windowManager) {
        m_windowManager = std::make_unique<WindowManager>(m_display, m_home);
        if (!m_windowManager->isRunning()) {
            m_error = m_windowManager->errorString();
            return;
        }
    }
    if (options.accessibility) {
        m_accessibility = std::make_unique<AccessibilityBus>(m_display);
        if (!m_accessibility->isRunning())
            m_error = m_accessibility->errorString();
    }
}

ProgramDriver::ProgramDriver(const QByteArray& display, const QString& home) : m_display(display), m_home(home)
{
    if (m_display.isEmpty())
        m_error = QStringLiteral("no X display");
    prepareHome();
}

ProgramDriver::~ProgramDriver()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(waitLimitMs(10000));
    }
    m_simulators.clear();
    if (m_listener)
        stopProcess(*m_listener);
    m_listener.reset();
    m_x.reset();
    m_accessibility.reset();
    m_windowManager.reset();
    m_xvfb.reset();
}

void ProgramDriver::prepareHome()
{
    m_configFolder = m_home + QLatin1Char('/') + kConfigRelative;
    QDir(m_home).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString ProgramDriver::runtimeFolder() const { return m_home + QStringLiteral("/runtime"); }

// Not the global above: tests read it during their own static set-up.
QString ProgramDriver::builtProgram() { return QStringLiteral(OSC_PROGRAM); }

bool ProgramDriver::installSettingsFixture(const QString& folder)
{
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/app.nvd");
    QFile::remove(target);
    if (!QFile::copy(kFixtures + QStringLiteral("/app.nvd"), target))
        return false;
    return QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
}

QString ProgramDriver::installPortableCopy(const QString& folder)
{
    const QString program = folder + QStringLiteral("/oscillarium");
    if (!QFile::copy(kProgram, program))
        return QString();
    // What the program ships beside itself: the build copies data/ there,
    // writes the user's guide into its docs/ and makes the credits folder.
    const QString programFolder = QFileInfo(kProgram).absolutePath();
    QStringList shipped = QDir(kProgramData).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    if (shipped.isEmpty())
        return QString();
    shipped.append(QStringLiteral("credits"));
    for (const QString& name : shipped) {
        const QString source = programFolder + QLatin1Char('/') + name;
        const QString target = folder + QLatin1Char('/') + name;
        if (QFileInfo(source).isDir() ? !copyTree(source, target) : !QFile::copy(source, target))
            return QString();
    }
    if (!installSettingsFixture(folder))
        return QString();
    return program;
}

QString ProgramDriver::stage(const QString& settingsFile)
{
    m_stage = std::make_unique<QTemporaryDir>();
    if (!m_stage->isValid())
        return QString();
    const QString program = installPortableCopy(m_stage->path());
    if (program.isEmpty())
        return QString();
    // A writable settings file beside the program makes the folder the
    // configuration folder; the run's settings and log are read there.
    const QString settings = m_stage->filePath(QStringLiteral("app.nvd"));
    QFile::remove(settings);
    if (!settingsFile.isEmpty()) {
        if (!QFile::copy(settingsFile, settings))
            return QString();
    } else if (QFile file(settings); !file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner);
    m_configFolder = m_stage->path();
    return program;
}

QString ProgramDriver::stageWith(const QByteArray& settings, const QStringList& testPacks)
{
    const QString program = stage();
    if (program.isEmpty())
        return QString();
    QFile file(m_configFolder + QStringLiteral("/app.nvd"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(settings) != settings.size())
        return QString();
    file.close();
    for (const QString& pack : testPacks) {
        if (!installTestPack(program, pack))
            return QString();
    }
    return program;
}

bool ProgramDriver::installTestPack(const QString& program, const QString& pack)
{
    const QString packs = QFileInfo(program).absolutePath() + QStringLiteral("/packs");
    return QDir().mkpath(packs) &&
           QFile::link(QStringLiteral(OSC_DRIVER_TEST_PACKS "/") + pack, packs + QLatin1Char('/') + pack);
}

QProcessEnvironment ProgramDriver::environment(const QMap<QString, QString>& extra) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Nothing of the machine's own desktop set-up may leak in.
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS",
          "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM", "QML_IMPORT_PATH", "QT_PLUGIN_PATH",
          "DBUS_SESSION_BUS_ADDRESS", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "OSCILLARIUM_MENU_BAR"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Caches are the libraries' business, not the program's files. The QML
    // runs as compiled into the program: its disk cache is never switched off.
    env.insert(QStringLiteral("MESA_SHADER_CACHE_DISABLE"), QStringLiteral("true"));
    // Whatever goes wrong, no message box may wait for a user.
    env.insert(QStringLiteral("OSCILLARIUM_NONINTERACTIVE"), QStringLiteral("1"));
    if (m_accessibility) {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_accessibility->address());
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    }
    for (auto it = extra.begin(); it != extra.end(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

bool ProgramDriver::start(const QString& program, const QStringList& arguments, const QMap<QString, QString>& extra,
                          const QString& workingFolder)
{
    if (!isReady()) {
        ADD_FAILURE() << errorString().toStdString();
        return false;
    }
    // The log grows across runs in one configuration folder: this run's
    // lines are those after its start.
    m_logStart = QFileInfo(m_configFolder + QStringLiteral("/logs/oscillarium.log")).size();
    m_ownMainWindow = !extra.contains(QStringLiteral("OSCILLARIUM_TEST_MAIN_WINDOW"));
    const QProcessEnvironment env = environment(extra);
    if (const QString refusal = compiledqml::refusal(env); !refusal.isEmpty()) {
        ADD_FAILURE() << "not the program as it ships: " << refusal.toStdString();
        return false;
    }
    m_process = std::make_unique<QProcess>();
    QProcess& process = *m_process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    endWithParent(process);
    process.start();
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "the program did not start: " << process.errorString().toStdString();
        return false;
    }
    m_pid = process.processId();
    m_programEnvironment = readEnvironment(m_pid);
    m_x = std::make_unique<XClient>(m_display);
    EXPECT_TRUE(m_x->isOpen());
    return true;
}

// The environment a running process was started with, as the system keeps it.
// A start is reported once the old image is gone, which can be before the
// kernel has laid the new one's environment out: until then the file reads
// empty, so it is read until it holds an entry or the process has ended.
QProcessEnvironment ProgramDriver::readEnvironment(qint64 pid)
{
    QProcessEnvironment env;
    QElapsedTimer clock;
    clock.start();
    const int limitMs = waitLimitMs(10000);
    do {
        QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            return env;
        const QByteArray all = file.readAll();
        for (const QByteArray& entry : all.split('\0')) {
            const qsizetype equals = entry.indexOf('=');
            if (equals > 0)
                env.insert(QString::fromLocal8Bit(entry.left(equals)), QString::fromLocal8Bit(entry.mid(equals + 1)));
        }
        if (!env.isEmpty())
            return env;
        QThread::msleep(2);
    } while (clock.elapsed() < limitMs);
    return env;
}

qint64 ProgramDriver::processId() const { return m_pid; }

bool ProgramDriver::isRunning() const { return m_process && m_process->state() == QProcess::Running; }

unsigned long ProgramDriver::waitForWindow()
{
    if (!m_process || !m_x)
        return 0;
    const unsigned long window = m_x->waitForWindow(m_pid, kStartTimeoutMs);
    EXPECT_NE(window, 0u) << "no window appeared";
    if (!window)
        return 0;
    const QString title = m_x->title(window);
    if (m_ownMainWindow) {
        EXPECT_TRUE(QRegularExpression(kWindowTitle.arg(m_options.firstTabs)).match(title).hasMatch())
            << title.toStdString();
    }
    // Logo, title bar and anti-aliased text: far more than a cleared window.
    EXPECT_TRUE(m_x->waitForDrawing(window, 16, kStartTimeoutMs)) << "the window was never drawn";
    // Start-up gives the window its icon once its first frame is out.
    QElapsedTimer clock;
    clock.start();
    while (!m_x->hasIcon(window) && clock.elapsed() < kStartTimeoutMs)
        QThread::msleep(20);
    EXPECT_TRUE(m_x->hasIcon(window)) << "the window has no icon from the icon theme";
    return window;
}

// The whole screen as the user sees it, kept for people to look at;
// the window's part of it must hold a drawn page.
QString ProgramDriver::screenshot(const QString& name, const QRect& windowRect)
{
    const QString path = artifactFolder() + QLatin1Char('/') + name;
    QFile::remove(path);
    QProcess import;
    import.setProgram(QStringLiteral("import"));
    import.setArguments({QStringLiteral("-display"), QString::fromLatin1(m_display), QStringLiteral("-window"),
                         QStringLiteral("root"), path});
    import.start();
    if (!import.waitForFinished(waitLimitMs(30000)) || import.exitCode() != 0) {
        ADD_FAILURE() << "import failed: " << import.readAllStandardError().toStdString();
        return path;
    }
    keptFiles().add(path);
    const QImage screen(path);
    EXPECT_FALSE(screen.isNull()) << path.toStdString();
    EXPECT_TRUE(screen.rect().contains(windowRect)) << "window outside the screen";
    const QImage window = screen.copy(windowRect);
    EXPECT_GE(distinctColours(window), 16) << "the screenshot shows a blank window: " << path.toStdString();
    return path;
}

QProcessEnvironment ProgramDriver::toolEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    if (m_accessibility)
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_accessibility->address());
    else
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

bool ProgramDriver::xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.setProgram(QStringLiteral("xdotool"));
    tool.setArguments(arguments);
    tool.setProcessEnvironment(toolEnvironment());
    tool.setProcessChannelMode(QProcess::MergedChannels);
    endWithParent(tool);
    tool.start();
    if (!tool.waitForFinished(waitLimitMs(30000))) {
        stopProcess(tool);
        ADD_FAILURE() << "xdotool " << arguments.join(QLatin1Char(' ')).toStdString() << " did not end";
        return false;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        ADD_FAILURE() << "xdotool " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                      << tool.readAll().toStdString();
        return false;
    }
    return true;
}

QString ProgramDriver::runTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.setProgram(program);
    tool.setArguments(arguments);
    tool.setProcessEnvironment(toolEnvironment());
    endWithParent(tool);
    tool.start();
    const QString command = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    if (!tool.waitForFinished(waitLimitMs(30000))) {
        stopProcess(tool);
        ADD_FAILURE() << command.toStdString() << " did not end";
        return QString();
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        ADD_FAILURE() << command.toStdString() << ": " << tool.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

QString ProgramDriver::clipboardText()
{
    QProcess xclip;
    xclip.setProcessEnvironment(environment());
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!xclip.waitForFinished(waitLimitMs(10000))) {
        stopProcess(xclip);
        return QString();
    }
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

bool ProgramDriver::click(const QPoint& at)
{
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                    QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

bool ProgramDriver::clickNode(const QString& role, const QString& name)
{
    const std::optional<AccessibleNode> node = waitForNode(role, name);
    return node && click(node->centre());
}

bool ProgramDriver::connectFromStartPage(const QString& address)
{
    const std::optional<AccessibleNode> field = waitForNode(QStringLiteral("text"), QStringLiteral("Hostname:Port"));
    if (!field || !click(field->centre()))
        return false;
    // What the field still holds (the address typed last) goes.
    return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}) &&
           xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), address}) &&
           xdotool({QStringLiteral("key"), QStringLiteral("Return")});
}

namespace {

bool showsToolTip(const AccessibleNode& node)
{
    if (node.isShowing() && node.role == QLatin1String("tool tip"))
        return true;
    for (const AccessibleNode& child : node.children) {
        if (showsToolTip(child))
            return true;
    }
    return false;
}

} // namespace

bool ProgramDriver::parkPointer()
{
    const QStringList size = QString::fromLatin1(kDriverScreen).split(QLatin1Char('x'));
    if (!xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(size.value(0).toInt() - 1),
                  QString::number(size.value(1).toInt() - 1)}))
        return false;
    if (!m_accessibility)
        return true;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kNodeTimeoutMs) {
        const std::optional<AccessibleTree> tree = accessibleTree();
        bool shown = false;
        for (const AccessibleNode& window : tree ? tree->windows() : std::vector<AccessibleNode>())
            shown = shown || showsToolTip(window);
        if (tree && !shown)
            return true;
        QThread::msleep(100);
    }
    ADD_FAILURE() << "a tooltip stays on screen with the pointer off every window";
    return false;
}

bool ProgramDriver::closeWindow(unsigned long window)
{
    const bool sent = m_x && m_x->sendDeleteWindow(window);
    EXPECT_TRUE(sent) << "the window does not take WM_DELETE_WINDOW";
    return sent;
}

void ProgramDriver::expectQmlMessage(const QString& part) { m_expectedQml.append(part); }

ProgramRun ProgramDriver::waitForEnd(int timeoutMs)
{
    ProgramRun run;
    if (!m_process)
        return run;
    run.environment = m_programEnvironment;
    QProcess& process = *m_process;
    QElapsedTimer clock;
    clock.start();
    const bool finished = process.waitForFinished(timeoutMs);
    run.shutDownMs = clock.elapsed();
    if (!finished) {
        ADD_FAILURE() << "the program did not end";
        process.kill();
        process.waitForFinished(waitLimitMs(10000));
    }
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.output = QString::fromLocal8Bit(process.readAll());
    // A program killed by a signal has exit code 0 too: a crash on the way
    // out fails the run here, whatever the test looks at.
    if (finished && run.exitStatus != QProcess::NormalExit)
        ADD_FAILURE() << "the program crashed on its way out: " << run.output.toStdString();
    m_x.reset();

    run.settingsPath = m_configFolder + QStringLiteral("/app.nvd");
    run.settings = readSettings(run.settingsPath);
    run.logPath = m_configFolder + QStringLiteral("/logs/oscillarium.log");
    QFile log(run.logPath);
    if (log.open(QIODevice::ReadOnly | QIODevice::Text) && log.seek(m_logStart))
        run.log = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    else
        ADD_FAILURE() << "the run left no log at " << run.logPath.toStdString();

    // QML messages fail the run unless the test declared them.
    const QStringList messages = qmlMessages(run.log);
    const auto holds = [](const QString& message) {
        return [&message](const QString& part) { return message.contains(part); };
    };
    for (const QString& message : messages) {
        EXPECT_TRUE(std::any_of(m_expectedQml.begin(), m_expectedQml.end(), holds(message)))
            << "QML message in the log: " << message.toStdString();
    }
    for (const QString& part : m_expectedQml) {
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                                [&part](const QString& message) { return message.contains(part); }))
            << "no QML message containing \"" << part.toStdString() << "\" in the log";
    }
    // Declared for this run only.
    m_expectedQml.clear();
    return run;
}

// Starts the program, waits for its window, keeps a screenshot under
// the name `shot` (when given), closes the window and waits for the end.
ProgramRun ProgramDriver::runAndClose(const QString& program, const QString& shot, const QMap<QString, QString>& extra,
                                      const QStringList& arguments, const QString& workingFolder)
{
    if (!start(program, arguments, extra, workingFolder))
        return {};
    const unsigned long window = waitForWindow();
    if (window) {
        if (!shot.isEmpty())
            screenshot(shot, m_x->geometry(window));
        closeWindow(window);
    }
    ProgramRun run = waitForEnd();
    run.windowShown = window != 0;
    return run;
}

// The program without a window of its own: it must end by itself.
ProgramRun ProgramDriver::runToEnd(const QString& program, const QMap<QString, QString>& extra)
{
    if (!start(program, {}, extra))
        return {};
    return waitForEnd(kStartTimeoutMs);
}

SimProcess* ProgramDriver::startSimulator(const QString& personality, const QStringList& options, bool overPty)
{
    auto simulator = std::make_unique<SimProcess>();
    if (!simulator->start(personality, overPty ? SimProcess::Pty : SimProcess::Tcp, options)) {
        ADD_FAILURE() << "the simulator did not come up: " << simulator->errorString().toStdString();
        return nullptr;
    }
    m_simulators.push_back(std::move(simulator));
    return m_simulators.back().get();
}

QStringList ProgramDriver::runAccessibleTool(const QStringList& arguments, int* status, int longerMs)
{
    QProcess tool;
    tool.setProgram(QStringLiteral(OSC_ATSPI_PYTHON3));
    tool.setArguments(QStringList{QStringLiteral(OSC_ACCESSIBLE_TREE_SCRIPT)} + arguments);
    tool.setProcessEnvironment(toolEnvironment());
    tool.setProcessChannelMode(QProcess::SeparateChannels);
    endWithParent(tool);
    tool.start();
    QElapsedTimer clock;
    clock.start();
    const QString command = QStringLiteral("accessible_tree.py ") + arguments.join(QLatin1Char(' '));
    // A busy program answers the bus late; D-Bus gives up after 25 s.
    if (!tool.waitForFinished(waitLimitMs(60000) + longerMs)) {
        stopProcess(tool);
        *status = -1;
        m_lastToolFailure = QStringLiteral("%1 did not end within %2 ms; it wrote: %3")
                                .arg(command)
                                .arg(clock.elapsed())
                                .arg(QString::fromLocal8Bit(tool.readAllStandardError()).trimmed());
        return {QString(), QStringLiteral("accessible_tree.py did not end")};
    }
    *status = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    const QStringList output{QString::fromUtf8(tool.readAllStandardOutput()),
                             QString::fromLocal8Bit(tool.readAllStandardError())};
    // Exit status 1 is an answer (no such node, no such process); anything
    // else that is not 0, or words on the error channel, is a failed read.
    if ((*status != 0 && *status != 1) || !output.at(1).trimmed().isEmpty()) {
        m_lastToolFailure = QStringLiteral("%1 ended with %2 after %3 ms; it wrote: %4")
                                .arg(command, tool.exitStatus() == QProcess::NormalExit
                                                  ? QStringLiteral("exit status %1").arg(tool.exitCode())
                                                  : QStringLiteral("a crash"))
                                .arg(clock.elapsed())
                                .arg(output.at(1).trimmed());
    }
    return output;
}

namespace {

// The processes started by pid, and theirs, as "name (pid)".
QStringList descendants(qint64 pid)
{
    QStringList found;
    const QByteArray children = readAll(QStringLiteral("/proc/%1/task/%1/children").arg(pid)).trimmed();
    for (const QByteArray& child : children.split(' ')) {
        if (child.isEmpty())
            continue;
        found.append(QStringLiteral("%1 (%2)").arg(
            QString::fromLocal8Bit(readAll(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child))).trimmed()),
            QString::fromLatin1(child)));
        found.append(descendants(child.toLongLong()));
    }
    return found;
}

QString runState(const QString& name, qint64 pid)
{
    if (pid <= 0)
        return name + QStringLiteral(": not started");
    const bool alive = QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
    return QStringLiteral("%1 (%2): %3")
        .arg(name)
        .arg(pid)
        .arg(alive ? QStringLiteral("runs") : QStringLiteral("ended"));
}

} // namespace

QString ProgramDriver::accessibilityReport() const
{
    QStringList lines;
    lines.append(m_lastToolFailure.isEmpty() ? QStringLiteral("every read of the tree so far ended normally")
                                             : QStringLiteral("last failed read: ") + m_lastToolFailure);
    if (m_process && m_process->state() != QProcess::NotRunning)
        lines.append(runState(QStringLiteral("the program"), m_pid));
    else if (m_process)
        lines.append(QStringLiteral("the program (%1): ended with exit code %2").arg(m_pid).arg(m_process->exitCode()));
    lines.append(runState(QStringLiteral("Xvfb"), m_xvfb ? m_xvfb->processId() : 0));
    if (!m_accessibility) {
        lines.append(QStringLiteral("no accessibility bus"));
    } else {
        const QList<qint64> bus = m_accessibility->processIds();
        lines.append(QStringLiteral("accessibility bus: %1 of its 2 processes run").arg(bus.size()));
        for (const qint64 pid : bus)
            lines.append(QStringLiteral("  %1 started: %2").arg(pid).arg(descendants(pid).join(QStringLiteral(", "))));
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<AccessibleTree> ProgramDriver::accessibleTree()
{
    if (!m_accessibility || !m_pid)
        return std::nullopt;
    int status = 0;
    const QStringList output = runAccessibleTool({QStringLiteral("tree"), QString::number(m_pid)}, &status);
    QString error;
    std::optional<AccessibleTree> tree = AccessibleTree::fromJson(output.value(0).toUtf8(), &error);
    if (!tree && status == 0)
        m_lastToolFailure =
            QStringLiteral("accessible_tree.py tree printed no tree (%1): %2").arg(error, output.value(0).left(200));
    else if (tree && !tree->found())
        m_lastToolFailure = QStringLiteral("the program's process %1 is not on the accessibility bus").arg(m_pid);
    if (!tree || !tree->found())
        return std::nullopt;
    return tree;
}

std::optional<AccessibleNode> ProgramDriver::accessibleWindow(const QString& role, const QString& name)
{
    if (!m_accessibility || !m_pid)
        return std::nullopt;
    int status = 0;
    const QStringList output =
        runAccessibleTool({QStringLiteral("window"), QString::number(m_pid), role, name}, &status);
    const std::optional<AccessibleTree> tree = AccessibleTree::fromJson(output.value(0).toUtf8());
    if (!tree || tree->windows().empty())
        return std::nullopt;
    return tree->windows().front();
}

std::optional<AccessibleNode> ProgramDriver::waitForNode(const QString& role, const QString& name, int timeoutMs)
{
    if (!m_accessibility) {
        ADD_FAILURE() << "the driver was made without the accessibility bus";
        return std::nullopt;
    }
    QElapsedTimer clock;
    clock.start();
    // The tool looks again and again within one run: a whole tree read per
    // look takes seconds on a busy machine, longer than some states show.
    for (;;) {
        const int left = int(std::max<qint64>(0, timeoutMs - clock.elapsed()));
        int status = 0;
        const QStringList output = runAccessibleTool(
            {QStringLiteral("wait"), QString::number(m_pid), role, name, QString::number(left)}, &status, left);
        if (const std::optional<AccessibleTree> tree = AccessibleTree::fromJson(output.value(0).toUtf8())) {
            if (const AccessibleNode* node = tree->find(role, name))
                return *node;
        }
        if (clock.elapsed() > timeoutMs || !isRunning())
            break;
        QThread::msleep(100);
    }
    const std::optional<AccessibleTree> tree = accessibleTree();
    if (tree) {
        if (const AccessibleNode* node = tree->find(role, name))
            return *node;
    }
    ADD_FAILURE() << "no showing " << role.toStdString() << " '" << name.toStdString()
                  << "' in the accessibility tree:\n"
                  << (tree ? tree->text().toStdString() : "(no tree)\n" + accessibilityReport().toStdString());
    return std::nullopt;
}

bool ProgramDriver::waitForNodeGone(const QString& role, const QString& name, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        const std::optional<AccessibleTree> tree = accessibleTree();
        if (tree && !tree->find(role, name))
            return true;
        QThread::msleep(100);
    }
    return false;
}

QString ProgramDriver::waitForName(const QRegularExpression& pattern, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (const std::optional<AccessibleTree> tree = accessibleTree()) {
            const QString name = tree->namesMatching(pattern).value(0);
            if (!name.isEmpty())
                return name;
        }
        QThread::msleep(250);
    }
    ADD_FAILURE() << "nothing showed named like " << pattern.pattern().toStdString();
    return {};
}

std::optional<AccessibleNode> ProgramDriver::waitForNodeAtRest(const QString& role, const QString& name, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    std::optional<AccessibleNode> last = waitForNode(role, name, timeoutMs);
    while (last && clock.elapsed() < timeoutMs) {
        QThread::msleep(100);
        std::optional<AccessibleNode> now =
            waitForNode(role, name, int(std::max<qint64>(0, timeoutMs - clock.elapsed())));
        if (now && now->extents == last->extents)
            return now;
        last = std::move(now);
    }
    if (last)
        ADD_FAILURE() << role.toStdString() << " '" << name.toStdString() << "' kept moving";
    return std::nullopt;
}

QStringList ProgramDriver::shownWindows()
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--pid"), QString::number(processId())})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString ProgramDriver::waitForNewWindow(const QStringList& before, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        for (const QString& shown : shownWindows()) {
            if (!before.contains(shown))
                return shown;
        }
        QThread::msleep(200);
    }
    ADD_FAILURE() << "no new window of the program showed";
    return {};
}

bool ProgramDriver::doAccessibleAction(const AccessibleNode& node, const QString& action, QString* error)
{
    int status = 0;
    const QStringList output =
        runAccessibleTool({QStringLiteral("act"), QString::number(m_pid), node.role, node.name, action}, &status);
    if (status != 0 && error)
        *error = output.value(0).trimmed() + QLatin1Char(' ') + output.value(1).trimmed();
    return status == 0;
}

bool ProgramDriver::listenForEvents(const QStringList& events)
{
    if (!m_accessibility) {
        ADD_FAILURE() << "listenForEvents: no accessibility bus";
        return false;
    }
    if (m_listener) {
        ADD_FAILURE() << "listenForEvents: a listener runs already";
        return false;
    }
    m_listener = std::make_unique<QProcess>();
    m_listener->setProgram(QStringLiteral(OSC_ATSPI_PYTHON3));
    m_listener->setArguments(QStringList{QStringLiteral(OSC_ACCESSIBLE_TREE_SCRIPT), QStringLiteral("listen")} +
                             events);
    m_listener->setProcessEnvironment(toolEnvironment());
    // Into a file, not a pipe: a test that never reads what was heard must
    // not stall the listener once a pipe's worth of events has come.
    m_heardPath = artifactFolder() + QStringLiteral("/reader-events.txt");
    QFile::remove(m_heardPath);
    m_listener->setStandardOutputFile(m_heardPath);
    endWithParent(*m_listener);
    m_listener->start();
    QElapsedTimer clock;
    clock.start();
    while (!readAll(m_heardPath).startsWith("listening\n") && clock.elapsed() < kNodeTimeoutMs &&
           m_listener->state() != QProcess::NotRunning)
        QThread::msleep(50);
    if (!readAll(m_heardPath).startsWith("listening\n")) {
        ADD_FAILURE() << "the event listener did not start: " << readAll(m_heardPath).toStdString()
                      << m_listener->readAllStandardError().toStdString();
        return false;
    }
    return true;
}

bool ProgramDriver::waitForEvent(const QString& type, const QString& role, const QString& name, int detail1,
                                 int timeoutMs)
{
    if (!m_listener) {
        ADD_FAILURE() << "waitForEvent: nothing listens";
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    QStringList ofType;
    while (true) {
        ofType.clear();
        const QList<QByteArray> lines = readAll(m_heardPath).split('\n');
        for (const QByteArray& line : lines) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (event.value(QLatin1String("type")).toString() != type)
                continue;
            if (event.value(QLatin1String("role")).toString() == role &&
                event.value(QLatin1String("name")).toString() == name &&
                (detail1 == -1 || event.value(QLatin1String("detail1")).toInt() == detail1))
                return true;
            ofType.append(QString::fromUtf8(line));
        }
        if (clock.elapsed() >= timeoutMs)
            break;
        QThread::msleep(100);
    }
    ADD_FAILURE() << "no " << type.toStdString() << " (" << detail1 << ") from " << role.toStdString() << " '"
                  << name.toStdString() << "' was heard; of that type, the last of " << ofType.size() << ":\n"
                  << ofType.mid(std::max<qsizetype>(0, ofType.size() - 20)).join(QLatin1Char('\n')).toStdString();
    return false;
}

QList<qint64> ProgramDriver::helperProcessIds() const
{
    QList<qint64> ids;
    if (m_xvfb && m_xvfb->processId() > 0)
        ids.append(m_xvfb->processId());
    if (m_windowManager && m_windowManager->processId() > 0)
        ids.append(m_windowManager->processId());
    if (m_accessibility)
        ids.append(m_accessibility->processIds());
    if (m_listener && m_listener->state() != QProcess::NotRunning)
        ids.append(m_listener->processId());
    for (const std::unique_ptr<SimProcess>& simulator : m_simulators) {
        if (simulator->isRunning())
            ids.append(simulator->processId());
    }
    return ids;
}
