#include "StagedProgram.h"

#include "app/AppLog.h"
#include "app/Application.h"
#include "app/PathSupport.h"
#include "app/ProgramStart.h"
#include "platform/FileBrowser.h"
#include "platform/Graphics.h"
#include "platform/Interaction.h"
#include "platform/SerialPortList.h"
#include "platform/UrlOpener.h"
#include "tests/support/FileTree.h"
#include "tests/support/QmlWarnings.h"
#include "tests/support/StagedDevices.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QProcess>
#include <QQuickStyle>
#include <QtTest/QTest>

#include <cstdio>

namespace {

StagedProgram* theStage = nullptr;

// How long shut-down waits for the sessions and scripts, as the program's
// quit limit does; a test that leaves a port connecting gets no longer.
constexpr int kQuitLimitMs = 10000;

// The schemes whose URLs the desktop would open for Qt.openUrlExternally.
const char* const kUrlSchemes[] = {"http", "https", "file", "mailto", "ftp"};

void printLine(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace

QStringList UrlRecorder::urls() const
{
    QMutexLocker lock(&m_mutex);
    return m_urls;
}

void UrlRecorder::clear()
{
    QMutexLocker lock(&m_mutex);
    m_urls.clear();
}

void UrlRecorder::openUrl(const QUrl& url)
{
    QMutexLocker lock(&m_mutex);
    m_urls.append(url.toString());
}

StagedProgram::StagedProgram() : m_devices(std::make_unique<StagedDevices>())
{
    theStage = this;
    const QByteArray home = QFile::encodeName(m_home.path());
    const QByteArray runtime = home + "/runtime";
    QDir().mkpath(QString::fromLocal8Bit(runtime));
    QFile::setPermissions(QString::fromLocal8Bit(runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::pair<const char*, QByteArray> variables[] = {
        {"XDG_RUNTIME_DIR", runtime},
        {"QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? "offscreen" : qgetenv("QT_QPA_PLATFORM")},
        {"QT_QUICK_BACKEND", "software"},
        {"QT_QPA_PLATFORMTHEME", ""},
        {"FONTCONFIG_FILE", QByteArray(OSC_TEST_FONTS_CONF)},
        {"QT_FONT_DPI", "96"},
        {platform::kNonInteractiveVariable, "1"},
        {platform::kSoftwareRenderingVariable, "1"},
        // The hover effects of a desktop, which the offscreen platform turns
        // off: tooltips and hover looks of the controls come with them.
        {"QT_QUICK_CONTROLS_HOVER_ENABLED", "1"},
    };
    for (const auto& [name, value] : variables)
        m_variables.emplace_back(name, value);
    // What main does before its application object exists.
    ProgramStart::setProgramNames();
    platform::selectGraphicsApi();
    ProgramStart::setIconTheme();
}

StagedProgram::~StagedProgram()
{
    removeRecorders();
    m_devices.reset();
    delete m_application;
    PathSupport::setProgramFolder(QString());
    if (theStage == this)
        theStage = nullptr;
}

StagedProgram* StagedProgram::current() { return theStage; }

QString StagedProgram::testData() { return QStringLiteral(OSC_TEST_DATA); }

QString StagedProgram::programFolder() const { return m_home.filePath(QStringLiteral("program")); }

bool StagedProgram::stageFolder()
{
    const QString folder = programFolder();
    const QString data = QStringLiteral(OSC_PROGRAM_DATA);
    const struct {
        QString from;
        QString to;
    } trees[] = {
        {data + QStringLiteral("/prefs"), folder + QStringLiteral("/prefs")},
        {data + QStringLiteral("/docs"), folder + QStringLiteral("/docs")},
        {testData() + QStringLiteral("/program"), folder},
    };
    for (const auto& tree : trees) {
        if (!QFileInfo(tree.from).isDir() || !copyTree(tree.from, tree.to)) {
            m_error = QStringLiteral("cannot stage %1 as %2").arg(tree.from, tree.to);
            return false;
        }
    }
    // The pack is read, never written: linked rather than copied.
    const QString pack = testData() + QStringLiteral("/packs/devtest");
    if (!QDir().mkpath(folder + QStringLiteral("/packs")) ||
        !QFile::link(pack, folder + QStringLiteral("/packs/devtest"))) {
        m_error = QStringLiteral("cannot link the pack %1").arg(pack);
        return false;
    }
    for (const char* needed :
         {"app.nvd", "db/ui-test.tdb", "credits", "docs/Oscillarium-Software-Users-Guide-Lanthorn.pdf"}) {
        if (!QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(needed))) {
            m_error = QStringLiteral("the staged program folder has no %1").arg(QLatin1String(needed));
            return false;
        }
    }
    return true;
}

void StagedProgram::logFontMatches()
{
    for (const char* family : {"Segoe UI", "Courier New"}) {
        QProcess match;
        match.start(QStringLiteral("fc-match"), {QString::fromLatin1(family)});
        if (!match.waitForFinished(10000) || match.exitCode() != 0) {
            printLine(
                QStringLiteral("fonts: fc-match \"%1\" failed: %2").arg(QLatin1String(family), match.errorString()));
            continue;
        }
        printLine(QStringLiteral("fonts: \"%1\" is %2")
                      .arg(QLatin1String(family), QString::fromLocal8Bit(match.readAllStandardOutput()).trimmed()));
    }
}

bool StagedProgram::start()
{
    if (!m_home.isValid()) {
        m_error = QStringLiteral("no temporary home folder");
        return false;
    }
    if (!stageFolder())
        return false;
    logFontMatches();
    const QString folder = programFolder();
    PathSupport::setProgramFolder(folder);
    // As main: relative names are taken from the program's folder.
    QDir::setCurrent(folder);
    QQuickStyle::setStyle(QStringLiteral("Universal"));
    installRecorders();

    m_application = Application::instance();
    m_application->initializeServices();
    // The log opened by start-up took every message; from here on the
    // runner sees them first and hands them on to it.
    qmlwarnings::install(AppLog::messageHandler);
    QFile log(AppLog::logPath());
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_error = QStringLiteral("start-up wrote no log at %1").arg(AppLog::logPath());
        return false;
    }
    for (const QString& line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral(" Warning: ")) || line.contains(QStringLiteral(" Error: ")))
            qmlwarnings::addStray(QStringLiteral("start-up: ") + line);
    }
    return true;
}

void StagedProgram::finish()
{
    if (m_application) {
        // The program's shut-down: every session and script told to stop,
        // then waited for, at most the quit limit.
        m_application->setQuitLimit(kQuitLimitMs);
        m_application->onLastWindowClosed();
        Application* app = m_application;
        const bool closed = QTest::qWaitFor(
            [app] { return app->rowCount() == 0 && (!app->taskManager() || app->taskManager()->rowCount() == 0); },
            kQuitLimitMs);
        if (!closed)
            qmlwarnings::addStray(
                QStringLiteral("shut-down: sessions or scripts still open after %1 ms").arg(kQuitLimitMs));
    }
    m_devices->stopAll();
    if (m_application) {
        m_application->finalize();
        // The sessions finalize let go of, as the event loop would have
        // deleted them on its way out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete m_application;
        m_application = nullptr;
    }
    removeRecorders();
}

void StagedProgram::installRecorders()
{
    platform::setUrlOpener([this](const QUrl& url) {
        m_urlRecorder.openUrl(url);
        return true;
    });
    platform::setFileBrowserOpener([this](const QString& nativePath, bool selectItem) {
        QMutexLocker lock(&m_recordMutex);
        m_fileBrowserCalls.append({nativePath, selectItem});
    });
    platform::setSerialPortLister([this] {
        QMutexLocker lock(&m_recordMutex);
        return m_serialPorts;
    });
    for (const char* scheme : kUrlSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_urlRecorder, "openUrl");
    m_recording = true;
}

void StagedProgram::removeRecorders()
{
    if (!m_recording)
        return;
    m_recording = false;
    for (const char* scheme : kUrlSchemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    platform::setSerialPortLister(nullptr);
    platform::setFileBrowserOpener(nullptr);
    platform::setUrlOpener(nullptr);
}

void StagedProgram::setSerialPorts(const QStringList& ports)
{
    QMutexLocker lock(&m_recordMutex);
    m_serialPorts = ports;
}

QStringList StagedProgram::openedUrls() const { return m_urlRecorder.urls(); }

QList<StagedProgram::FileBrowserCall> StagedProgram::fileBrowserCalls() const
{
    QMutexLocker lock(&m_recordMutex);
    return m_fileBrowserCalls;
}

void StagedProgram::clearRecords()
{
    m_urlRecorder.clear();
    QMutexLocker lock(&m_recordMutex);
    m_fileBrowserCalls.clear();
}
