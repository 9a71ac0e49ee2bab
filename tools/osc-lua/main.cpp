// osc-lua: runs a Lua expression or script file in a session of a headless
// application, as the console and the tools run them, and prints the
// session's log lines as they come.
//
//   osc-lua [--open FILE | --port ADDR [--hint N]] [--attrs] [--timeout S]
//           (-e CODE | SCRIPT) [ARGS...]
//
// With --port the script runs in a device session once its first connection
// attempt has ended (connected or not); the session keeps retrying as the
// program's sessions do.
//
// A relative SCRIPT is found from the current folder; one that cannot be
// read is named on standard error. ARGS reach the line or the script as its
// "...". The tool starts as the program does: the settings, packs and device
// databases of the user's configuration folder. With --open the script
// starts once the file and its stored log are in.
//
// One line per log entry: the text, or with --attrs the attributes as
// 0x%08X, a tab and the text. Exit status 0 when the script ended without a
// Lua error, 1 otherwise (also when it did not load or outlived --timeout,
// after which it is aborted), 2 for a bad command line.

#include "app/Application.h"
#include "app/ProgramStart.h"
#include "app/settings/Preferences.h"
#include "core/value/Value.h"
#include "device/DeviceCreators.h"
#include "device/families/DeviceFamilies.h"
#include "platform/NumberFormat.h"
#include "qtvalue/QtValue.h"
#include "scripting/SessionLuaAPI.h"
#include "scripting/TaskManager.h"
#include "session/DevicePortController.h"
#include "session/SessionLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <optional>

namespace {

constexpr int kDefaultTimeoutS = 60;
// A script and its arguments as a console tool runs them.
constexpr quint32 kToolScript = 0x10000004;
constexpr int kAnyDevice = 47;

struct Options {
    QString openFile;
    QString port;
    uint hint = kAnyDevice;
    bool attrs = false;
    int timeoutS = kDefaultTimeoutS;
    std::optional<QString> code;
    QString script;
    QStringList args;
};

void usage()
{
    std::fputs("usage: osc-lua [--open FILE | --port ADDR [--hint N]] [--attrs] [--timeout S] (-e CODE | SCRIPT) "
               "[ARGS...]\n",
               stderr);
}

std::optional<Options> parse(const QStringList& arguments)
{
    Options options;
    int i = 1;
    auto value = [&](QString& out) {
        if (i + 1 >= arguments.size())
            return false;
        out = arguments.at(++i);
        return true;
    };
    for (; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        QString text;
        bool ok = true;
        if (a == QLatin1String("--open"))
            ok = value(options.openFile);
        else if (a == QLatin1String("--port"))
            ok = value(options.port);
        else if (a == QLatin1String("--hint"))
            ok = value(text) && (options.hint = text.toUInt(&ok), ok);
        else if (a == QLatin1String("--timeout"))
            ok = value(text) && (options.timeoutS = text.toInt(&ok), ok && options.timeoutS > 0);
        else if (a == QLatin1String("--attrs"))
            options.attrs = true;
        else if (a == QLatin1String("-e")) {
            ok = value(text);
            options.code = text;
            ++i;
            break;
        } else if (a.startsWith(QLatin1String("--")))
            ok = false;
        else {
            // From the current folder, as a shell gives it; the program's
            // own script folder is the console's.
            options.script = QDir::cleanPath(QFileInfo(a).absoluteFilePath());
            ++i;
            break;
        }
        if (!ok)
            return std::nullopt;
    }
    if (!options.code && options.script.isEmpty())
        return std::nullopt;
    if (!options.openFile.isEmpty() && !options.port.isEmpty())
        return std::nullopt;
    for (; i < arguments.size(); ++i)
        options.args << arguments.at(i);
    return options;
}

// Why a script file cannot be read, or null when it can. Anything but a
// regular file is refused: a FIFO would hold the tool in its open.
const char* unreadable(const QFileInfo& script)
{
    if (!script.exists())
        return "no such file";
    if (!script.isFile())
        return "not a regular file";
    if (!script.isReadable())
        return "permission denied";
    return nullptr;
}

class HeadlessApplication : public Application
{
public:
    using Application::setPackManager;
    using Application::setPreferences;
    using Application::setTaskManager;
};

// Waits until the file of the session has been read, its telemetry and
// then its stored log (which replaces the session's log), or the time is up.
void awaitFile(Session* session, int timeoutS)
{
    if (!session->fileIsOpening())
        return;
    bool logLoaded = false;
    QEventLoop wait;
    const auto check = [&] {
        // A file that failed to open brings no log.
        if (!session->fileIsOpening() && (logLoaded || !session->telemetry()))
            wait.quit();
    };
    QObject::connect(session->log(), &QAbstractItemModel::modelReset, &wait, [&] {
        logLoaded = true;
        check();
    });
    QObject::connect(session, &Session::fileIsOpeningChanged, &wait, check);
    QTimer::singleShot(timeoutS * 1000, &wait, &QEventLoop::quit);
    wait.exec();
}

// Waits until the device session's connection attempt has ended, or the
// time is up.
void awaitConnection(Session* session, int timeoutS)
{
    DevicePortController* device = session->device();
    if (!device->connectable() || device->isConnected())
        return;
    QEventLoop wait;
    QObject::connect(device, &DevicePortController::connected, &wait, &QEventLoop::quit);
    QObject::connect(device, &DevicePortController::isConnectingChanged, &wait, [&] {
        if (!device->isConnecting())
            wait.quit();
    });
    QTimer::singleShot(timeoutS * 1000, &wait, &QEventLoop::quit);
    if (device->isConnecting())
        wait.exec();
}

} // namespace

int main(int argc, char** argv)
{
    ProgramStart::setProgramNames();
    QCoreApplication qt(argc, argv);
    platform::useCNumberFormat();
    const std::optional<Options> options = parse(qt.arguments());
    if (!options) {
        usage();
        return 2;
    }
    if (!options->code) {
        if (const char* why = unreadable(QFileInfo(options->script))) {
            std::fprintf(stderr, "osc-lua: cannot read %s: %s\n", qUtf8Printable(options->script), why);
            return 1;
        }
    }
    QtValue::registerMetaTypes();
    // The program's start-up steps, with the packs and device databases
    // loaded into the application's own database. Declared first, the
    // environment outlives the application and its sessions.
    std::optional<ToolEnvironment> environment;
    HeadlessApplication app;
    environment.emplace(app.tagDB());
    registerDeviceFamilies(installedDeviceCreators());
    app.setPreferences(Preferences::instance());
    app.setPackManager(environment->packManager());
    TaskManager manager;
    app.setTaskManager(&manager);

    int sessionId = 0;
    if (!options->openFile.isEmpty())
        sessionId = app.openFile(QUrl::fromLocalFile(options->openFile));
    else if (!options->port.isEmpty())
        sessionId = app.openDevice(options->port, options->hint, true, true);
    else
        sessionId = app.addSession(app.createSession(QStringLiteral("osc-lua"), QString(), true))->sessionId();
    Session* session = app.getSession(sessionId);
    if (!session) {
        std::fputs("osc-lua: no session\n", stderr);
        return 1;
    }
    awaitFile(session, options->timeoutS);
    if (!options->port.isEmpty())
        awaitConnection(session, options->timeoutS);
    SessionLuaAPI* api = SessionLuaAPI::of(session);
    if (!api)
        api = new SessionLuaAPI(session);

    // Every entry from here on, as it is inserted: rows, not a count, since
    // a script may clear the log.
    SessionLog* log = session->log();
    QObject::connect(log, &QAbstractItemModel::rowsInserted, &qt, [&](const QModelIndex&, int first, int last) {
        const LogEntryVector& entries = log->entries();
        for (int row = first; row <= last && row < entries.size(); ++row) {
            const LogEntry& entry = entries.at(row);
            const QByteArray text = entry.text.toUtf8();
            if (options->attrs)
                std::printf("0x%08X\t%s\n", entry.attributes, text.constData());
            else
                std::printf("%s\n", text.constData());
        }
        std::fflush(stdout);
    });
    // A task of the script that ended in an error (not a line of the device).
    bool failed = false;

    QList<kest::Value> args;
    for (const QString& arg : options->args) {
        const QByteArray bytes = arg.toUtf8();
        args.append(kest::Value::makeString(bytes.constData(), int(bytes.size())));
    }
    const int taskId =
        options->code ? api->runLua(*options->code, args) : api->runScriptFile(options->script, args, kToolScript, 1);
    if (taskId == 0)
        return 1;

    // Done once no task of the program runs: the script's own and the ones
    // it launched.
    bool timedOut = false;
    QTimer::singleShot(options->timeoutS * 1000, &qt, [&] {
        timedOut = true;
        manager.abortSession(sessionId, false);
    });
    QObject::connect(&manager, &TaskManager::taskFinished, &qt, [&](int, const QtValue& result) {
        if (result.value().isError())
            failed = true;
        QTimer::singleShot(0, &qt, [&] {
            if (manager.isIdle())
                qt.quit();
        });
    });
    qt.exec();
    QCoreApplication::processEvents();
    manager.abortAll();
    app.setTaskManager(nullptr);
    return failed || timedOut ? 1 : 0;
}
