#pragma once

// The program itself, driven as a user drives it, for the tests that need
// the real thing: on an X server of the test's own (Xvfb, OpenGL through
// Mesa), with a home folder of its own, from the build tree or from a staged
// program folder, with a window manager (openbox) and the accessibility bus
// when the test asks for them and simulated devices beside it. Input comes
// from xdotool, screenshots from `import -window root`, the window is closed
// as a window manager closes it. A run gives the exit code, the settings
// file and the log lines it wrote; any QML warning or error in that log
// fails the test unless the test declared it.
//
//     ProgramDriver driver({.windowManager = true, .accessibility = true});
//     ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
//     ASSERT_TRUE(driver.start(driver.stage()));
//     const unsigned long window = driver.waitForWindow();
//     driver.screenshot("started.png", driver.x().geometry(window));
//     const auto quit = driver.waitForNode("menu item", "Quit");
//     ...
//     const ProgramRun run = driver.waitForEnd();
//
// Tests that use it carry the label `xserver`. Everything the driver starts
// ends with it, and with the test process however that ends.

#include "AccessibleTree.h"
#include "WaitLimit.h"
#include "XClient.h"

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <list>
#include <memory>
#include <optional>

#include <ostream>

class AccessibilityBus;
class SimProcess;
class WindowManager;

// The screen of a driven test unless it asks for another.
inline constexpr char kDriverScreen[] = "1920x1080x24";

// Ends the process with the test process, however that ends (a killed test
// must leave nothing running behind).
void endWithParent(QProcess& process);
// SIGTERM, then SIGKILL after a while.
void stopProcess(QProcess& process);

// An X server of the test's own.
class Xvfb
{
public:
    // screen: "<width>x<height>x<depth>".
    explicit Xvfb(const QString& screen = QString::fromLatin1(kDriverScreen));
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":<n>", empty when the server did not start.
    QByteArray display() const { return m_display; }
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }
    qint64 processId() const { return m_process.processId(); }

private:
    QProcess m_process;
    QByteArray m_display;
};

// Readable failure messages for compared settings.
void PrintTo(const QVariant& value, std::ostream* os);

// The settings file as "key := value" statements, each value read back.
QMap<QString, QVariant> readSettings(const QString& path);
// Every file and folder below root, as paths relative to it.
QSet<QString> listing(const QString& root, const QString& skip = QString());
bool copyTree(const QString& from, const QString& to);
// A copy of the window fixture at `to` with `address` in place of its marker
// "@ADDRESS@"; the copy's path, or an empty text when it could not be made.
QString writeAddressedWindow(const QString& fixture, const QString& to, const QString& address);
// One device of a window fixture's list: its simulator and detection hint.
struct WindowDevice {
    const SimProcess* simulator;
    unsigned detectHint;
};
// The same with the devices, as JSON objects {"address", "detectHint"}, in
// place of the marker "@DEVICES@".
QString writeDevicesWindow(const QString& fixture, const QString& to, const QList<WindowDevice>& devices);
class ProgramDriver;
// Stages the program with the pack folder as packs/<its name>, writes the
// window fixture with `address` beside it and starts the program on that
// window; the window's id, or 0 after a reported failure.
unsigned long startOnAddressedWindow(ProgramDriver& driver, const QString& pack, const QString& fixture,
                                     const QString& address);
QByteArray readAll(const QString& path);
QStringList readLines(const QString& path);
int distinctColours(const QImage& image);
// How many pixels differ between two pictures, as ImageMagick counts them;
// -1 when it could not compare.
long differingPixels(const QString& a, const QString& b);

// The application-log lines (warnings and worse) that QML wrote: binding
// loops, undefined references, type errors, documents that failed to load.
QStringList qmlMessages(const QStringList& logLines);

// The folder below the build tree's tests/artifacts/ for the files the
// running test keeps ("<suite>.<test>"), made when missing.
QString artifactFolder();

struct ProgramRun {
    int exitCode = -2;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    bool windowShown = false;
    qint64 shutDownMs = -1; // from the close request to the end of the process
    QString output;
    // The configuration folder's app.nvd as the run left it.
    QString settingsPath;
    QMap<QString, QVariant> settings;
    // The lines the run added to the configuration folder's log.
    QString logPath;
    QStringList log;
    // The environment the program was started with, read back from the system.
    QProcessEnvironment environment;
};

class ProgramDriver
{
public:
    struct Options {
        QString screen = QString::fromLatin1(kDriverScreen);
        bool windowManager = false; // openbox
        bool accessibility = false; // the accessibility bus, for the accessibility tree
        // The tabs the window's title may name when it first shows (a
        // pattern): a program started on files may have focused one of them.
        QString firstTabs = QStringLiteral("Start");
    };

    // Ceilings of the waits for a state, scaled as every wait of the tests
    // is (WaitLimit.h): a loaded two-core machine renders slowly, and reads
    // the accessibility tree of a large window in seconds.
    static inline const int kStartTimeoutMs = waitLimitMs(60000);
    static inline const int kExitTimeoutMs = waitLimitMs(30000); // beyond the program's own 20000 ms limit
    static inline const int kNodeTimeoutMs = waitLimitMs(60000);

    // With an X server, a home folder and the services of its own.
    ProgramDriver();
    explicit ProgramDriver(const Options& options);
    // On a display and with a home folder that the test keeps across runs.
    ProgramDriver(const QByteArray& display, const QString& home);
    ~ProgramDriver();
    ProgramDriver(const ProgramDriver&) = delete;
    ProgramDriver& operator=(const ProgramDriver&) = delete;

    // False (errorString says why) when the X server or a service did not start.
    bool isReady() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    QByteArray display() const { return m_display; }
    QString home() const { return m_home; }
    QString runtimeFolder() const;
    // Where the run's settings file and log are read: the per-user folder
    // below the home folder, or the staged folder after stage().
    QString configFolder() const { return m_configFolder; }
    void setConfigFolder(const QString& folder) { m_configFolder = folder; }

    // The program as built.
    static QString builtProgram();
    // The settings fixture beside the start-up tests, as app.nvd in folder.
    static bool installSettingsFixture(const QString& folder);
    // A copy of the program with what it ships beside itself (the folders
    // of data/, the user's guide in docs/, the credits) and the settings
    // fixture, as a portable installation carries it. Gives the copied program, or an empty text when something
    // could not be copied.
    static QString installPortableCopy(const QString& folder);
    // A portable copy in a folder of the driver's own, which becomes the
    // configuration folder; its app.nvd is settingsFile's copy or empty.
    QString stage(const QString& settingsFile = QString());
    // As stage(), with an app.nvd holding these settings ("key := value"
    // lines) and the test packs named (folders of tests/data/packs) linked
    // into the program's packs folder; empty when anything failed.
    QString stageWith(const QByteArray& settings, const QStringList& testPacks = {});
    // Links a test pack (a folder of tests/data/packs) into the packs folder
    // beside the staged program.
    static bool installTestPack(const QString& program, const QString& pack);

    QProcessEnvironment environment(const QMap<QString, QString>& extra = {}) const;

    // Starts the program; false when it did not start.
    bool start(const QString& program, const QStringList& arguments = {}, const QMap<QString, QString>& extra = {},
               const QString& workingFolder = QString());
    qint64 processId() const;
    bool isRunning() const;
    // The environment the running (or last) program was started with, read
    // back from the system once it started.
    QProcessEnvironment programEnvironment() const { return m_programEnvironment; }
    static QProcessEnvironment readEnvironment(qint64 pid);
    XClient& x() { return *m_x; }

    // The program's window once it has been drawn, with its title (the
    // product, its version and the start tab) and its icon checked; 0 (the
    // test failed) when none appeared in time.
    unsigned long waitForWindow();
    // The whole screen as the user sees it, kept in artifactFolder() under
    // `name`; the part `mustShow` must hold a drawn page. Gives the path.
    QString screenshot(const QString& name, const QRect& mustShow);
    // Runs xdotool with these arguments on the display; true when it succeeded.
    bool xdotool(const QStringList& arguments);
    // Runs an X tool (xwininfo, xprop, wmctrl) on the display and gives what
    // it printed; the test fails, and the text is empty, when it failed.
    QString runTool(const QString& program, const QStringList& arguments);
    // A left click at a point of the screen.
    bool click(const QPoint& at);
    // A left click into the middle of the showing node of that role and
    // name, once there is one; false (the test failed) when none came.
    bool clickNode(const QString& role, const QString& name);
    // As a user connects from the start page: a click into "Hostname:Port",
    // what it holds selected, the address typed over it and Enter pressed.
    // False (the test failed) when the field never showed or a key could not
    // be sent.
    bool connectFromStartPage(const QString& address);
    // Moves the pointer to the screen's far corner, off every window, and
    // waits for a tooltip it called up to go: before a pixel check, so that
    // the control the pointer rested on is seen as the user sees it.
    bool parkPointer();
    // The clipboard's text as another X client reads it; empty while the
    // clipboard holds none.
    QString clipboardText();
    // Closes the window as a window manager's close button does.
    bool closeWindow(unsigned long window);
    // The ids of the program's windows that show, as xdotool gives them: a
    // popup menu of the desktop's own is a window of its own, never a node
    // of the accessibility tree.
    QStringList shownWindows();
    // A window of the program that shows and is not one of `before` (a
    // popup menu opened since), once there is one; empty (the test failed)
    // when none came within the time.
    QString waitForNewWindow(const QStringList& before, int timeoutMs = kNodeTimeoutMs);

    // The next run (declared before or during it) expects a QML message: a
    // QML message of its log that contains `part` does not fail it, and the
    // run fails without one.
    void expectQmlMessage(const QString& part);
    // Waits for the end of the program and gives what the run left; fails
    // the test when the program crashed, and on every QML message of the
    // run's log that was not expected.
    ProgramRun waitForEnd(int timeoutMs = kExitTimeoutMs);

    // The start-up tests' run: start, the window drawn (a screenshot kept
    // under `shot` when given), closed, the end waited for.
    ProgramRun runAndClose(const QString& program, const QString& shot, const QMap<QString, QString>& extra = {},
                           const QStringList& arguments = {}, const QString& workingFolder = QString());
    // The program without a window of its own: it must end by itself.
    ProgramRun runToEnd(const QString& program, const QMap<QString, QString>& extra);

    // A simulated device beside the program, on loopback TCP or on a socat
    // pty pair, stopped with the driver; nullptr (the test failed) when it
    // did not come up.
    SimProcess* startSimulator(const QString& personality, const QStringList& options = {}, bool overPty = false);

    // The windows of the running program as its accessibility tree shows
    // them (with Options::accessibility); nothing while it has none.
    std::optional<AccessibleTree> accessibleTree();
    // The program's window of that role and name ("dialog", its title) with
    // its nodes, read alone: much quicker than the whole tree while a large
    // main window is open. Nothing while there is none (no test failure).
    std::optional<AccessibleNode> accessibleWindow(const QString& role, const QString& name);
    // Waits for a showing node of that role and name; nothing (the test
    // failed) when none came within the time.
    std::optional<AccessibleNode> waitForNode(const QString& role, const QString& name, int timeoutMs = kNodeTimeoutMs);
    // Waits until no showing node of that role and name is left; false
    // when one still showed after the time.
    bool waitForNodeGone(const QString& role, const QString& name, int timeoutMs = kNodeTimeoutMs);
    // The name of the first showing node that matches, once there is one;
    // empty (the test failed) when none came within the time.
    QString waitForName(const QRegularExpression& pattern, int timeoutMs = kNodeTimeoutMs);
    // Waits for a showing node of that role and name that has come to rest:
    // two reads in a row find it in the same place (an opening console or
    // pane slides in, and a click on it while it moves may miss). Nothing
    // (the test failed) when none came, or it kept moving, within the time.
    std::optional<AccessibleNode> waitForNodeAtRest(const QString& role, const QString& name,
                                                    int timeoutMs = kNodeTimeoutMs);
    // Performs the named action of the first showing node of that role and
    // name; false (with the reason in *error) when it could not.
    bool doAccessibleAction(const AccessibleNode& node, const QString& action = QStringLiteral("Press"),
                            QString* error = nullptr);

    // Listens for these accessibility events (AT-SPI names, as
    // "object:property-change:accessible-value") until the driver ends, as
    // a screen reader does: the program's bridge sends an event, and says
    // in the log what it cannot send, only while something listens for it.
    // False (the test failed) when the listener did not start. What it
    // hears is kept in artifactFolder() as reader-events.txt, a line each.
    bool listenForEvents(const QStringList& events);
    // Waits until the listener has heard an event of that type from a node
    // of that role and name, with that first detail (a changed state's new
    // value: 1 set, 0 cleared) unless it is -1; false (the test failed,
    // with what it heard of that type) when none came in time.
    bool waitForEvent(const QString& type, const QString& role, const QString& name, int detail1 = -1,
                      int timeoutMs = kNodeTimeoutMs);

    // Every process the driver started and still runs, the program aside.
    QList<qint64> helperProcessIds() const;

    // Why the accessibility tree may not be read, for a failure message:
    // how the last failed read of the tool ended (its exit status, the time
    // it took, its error channel), whether the program, the X server and the
    // accessibility bus (with the processes it started) still run.
    QString accessibilityReport() const;

private:
    void prepareHome();
    QProcessEnvironment toolEnvironment() const;
    // longerMs: how much longer than a tree read the tool may take (its own
    // wait).
    QStringList runAccessibleTool(const QStringList& arguments, int* status, int longerMs = 0);

    Options m_options;
    std::unique_ptr<Xvfb> m_xvfb;
    std::unique_ptr<WindowManager> m_windowManager;
    std::unique_ptr<AccessibilityBus> m_accessibility;
    std::list<std::unique_ptr<SimProcess>> m_simulators;
    std::unique_ptr<QTemporaryDir> m_ownHome;
    std::unique_ptr<QTemporaryDir> m_stage;
    std::unique_ptr<XClient> m_x;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QProcess> m_listener;
    QString m_heardPath;
    QByteArray m_display;
    QString m_home;
    QString m_configFolder;
    QString m_error;
    QStringList m_expectedQml;
    QString m_lastToolFailure;
    qint64 m_logStart = 0;
    qint64 m_pid = 0;
    QProcessEnvironment m_programEnvironment;
    // A test window of its own names itself; only the program's own window
    // is held to the program's title.
    bool m_ownMainWindow = true;
};
