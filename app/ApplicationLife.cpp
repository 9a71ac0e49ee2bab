// The life of the program as the Application leads it: start-up builds
// everything in a fixed order (folders, log, settings, managers, built-in
// sessions, the main window); shut-down closes every session, waits a
// bounded time for them, writes the settings back and tears down.

#include "app/Application.h"

#include "app/AppLog.h"
#include "app/devices/AppDeviceServices.h"
#include "device/families/DeviceFamilies.h"
#include "device/DeviceCreators.h"
#include "app/packs/DocManager.h"
#include "app/packs/PackManager.h"
#include "app/PathSupport.h"
#include "app/ProgramStart.h"
#include "app/settings/Preferences.h"
#include "app/print/PrintManager.h"
#include "app/settings/SettingsFiles.h"
#include "core/nvdb/NVDB.h"
#include "qtvalue/QtValue.h"
#include "platform/Interaction.h"
#include "platform/SaveFileDialog.h"
#include "device/LogEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMutexLocker>
#include <QPixmap>
#include <QPointF>
#include <QSize>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtDebug>

namespace {

// Shut-down looks this often whether everything has closed (and quits after
// quitLimitMs in any case).
constexpr int kQuitCheckMs = 200;

const QString kMainWindowUrl = QStringLiteral("qrc:/qml/MainWindow.qml");

// The program's icon, the one image of its icon theme's "oscillarium", read
// as the PNG it is. An image read as the icon theme reads it first asks
// every image format plugin whether it reads that format, which loads all of
// them (and their libraries) before the window's first frame.
QIcon programIcon()
{
    QImageReader reader(QStringLiteral(":/icons/oscillarium/256x256/oscillarium.png"), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.isNull())
        return QIcon::fromTheme(QStringLiteral("oscillarium"));
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

void Application::createPageServices()
{
    if (m_docManager)
        return;
    m_docManager = new DocManager(this);
    m_printManager = new PrintManager(this);
    m_printManager->setSources({
        [] {
            const Preferences* p = Preferences::instance();
            return p ? p->get(QStringLiteral("app.defaultPrinter")).toString() : QString();
        },
        [] { return PathSupport::userFolder(); },
    });
}

int Application::initialize()
{
    initializeServices();
    return loadMainWindow();
}

void Application::initializeServices()
{
    const QString programFolder = PathSupport::executable();

    // 1. The configuration folder: beside the program for a portable
    //    installation (a writable app.nvd there), else the user's.
    ProgramStart::selectConfigFolder(programFolder);

    // 2. The log; from here on every message reaches the file.
    AppLog::open(PathSupport::logFolder());

    // 3.-6. The settings: defaults beside the program, then the user's,
    //    then the keys of earlier versions moved.
    m_settings = ProgramStart::loadSettings(programFolder);

    // 7. The facade every other part reads the settings through.
    auto* preferences = new Preferences(this, m_settings);
    Preferences::setInstance(preferences);
    setPreferences(preferences);

    // The save dialogs open at the size the user gave the last one, also
    // in an earlier run.
    platform::setSaveDialogSizeStore({
        [] {
            const Preferences* p = Preferences::instance();
            return p ? QSize(p->get(QStringLiteral("app.saveDialogWidth")).toInt(),
                             p->get(QStringLiteral("app.saveDialogHeight")).toInt())
                     : QSize();
        },
        [](const QSize& size) {
            if (Preferences* p = Preferences::instance()) {
                p->set(QStringLiteral("app.saveDialogWidth"), size.width());
                p->set(QStringLiteral("app.saveDialogHeight"), size.height());
            }
        },
    });

    // 8. First start: the user's folders.
    createUserFolders();

    // 9.-11. The managers. Every pack and device database is loaded before
    //    any session exists.
    m_taskManager = new TaskManager(this);
    m_packManager = ProgramStart::loadPacks(m_tagDB, this);
    // From here on device code finds the packs, the database and the
    // preferences.
    m_deviceServices = std::make_unique<AppDeviceServices>(m_tagDB, m_packManager);
    DeviceServices::install(m_deviceServices.get());
    registerDeviceFamilies(installedDeviceCreators());
    createPageServices();

    // 12. The start page, always id 1 and never closed by the user.
    addSession(createSession(QStringLiteral("Start"), QStringLiteral("TabStart.qml"), false));

    // 13. The overview page returns when it was open at the last exit.
    if (preferences->get(QStringLiteral("app.ateMode")).toBool())
        openOverview();

    // 14. The types that cross threads and reach QML by name.
    qRegisterMetaType<LogEntry>("LogEntry");
    qRegisterMetaType<QList<LogEntry>>("LogEntryVector");
    QtValue::registerMetaTypes();
    qRegisterMetaType<QList<QPointF>>("QListQPointF");
    qRegisterMetaType<QList<int>>("QListint");

    // 15. Text drawn by the system's own renderer unless turned off.
    if (preferences->get(QStringLiteral("app.nativeText"), true).toBool())
        QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
}

int Application::loadMainWindow()
{
    const QString programFolder = PathSupport::executable();

    // 16.-18. The main window.
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->addImportPath(programFolder);
    m_engine->addImportPath(programFolder + QStringLiteral("/qml"));
    m_engine->load(mainWindowUrl());
    const QList<QObject*> roots = m_engine->rootObjects();
    if (auto* window = qobject_cast<QQuickWindow*>(roots.value(0))) {
        // The icon shows in the title bar and the task bar, not in the
        // window: it is read and handed over once the first frame is out.
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window, [window] { window->setIcon(programIcon()); },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        return 0;
    }
    platform::showCritical(QStringLiteral("Oscillarium™ Software"),
                           QStringLiteral("The application failed to load resources and will now exit."));
    return -1;
}

QUrl Application::mainWindowUrl()
{
    // Unattended checks of a failed start name a broken window of their own.
    if (platform::isNonInteractive()) {
        const QString override = qEnvironmentVariable(kTestMainWindowVariable);
        if (!override.isEmpty())
            return QUrl(override);
    }
    return QUrl(kMainWindowUrl);
}

void Application::createUserFolders()
{
    if (!PathSupport::userFolderRaw().isEmpty())
        return;
    const QString userFolder = PathSupport::userFolder(); // the default while the key is empty
    if (!QFileInfo::exists(userFolder)) {
        QDir().mkpath(userFolder);
        if (PathSupport::dataFolderRaw().isEmpty())
            QDir().mkpath(PathSupport::dataFolder());
        if (PathSupport::scriptFolderRaw().isEmpty())
            QDir().mkpath(PathSupport::scriptFolder());
    }
    PathSupport::setUserFolder(userFolder);
}

// ---- shut-down ----

void Application::onLastWindowClosed()
{
    if (isClosing())
        return;
    setClosing();
    if (m_taskManager)
        m_taskManager->abortAll();
    QList<Session*> sessions;
    {
        QMutexLocker lock(&m_sessionMutex);
        sessions = m_sessions;
    }
    for (Session* session : std::as_const(sessions)) {
        if (session->device()->busy())
            session->device()->abortOperation();
        session->close();
    }
    auto* check = new QTimer(this);
    check->setInterval(kQuitCheckMs);
    connect(check, &QTimer::timeout, this, &Application::checkQuit);
    check->start();
    auto* limit = new QTimer(this);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, this, [] { QCoreApplication::quit(); });
    limit->start(m_quitLimitMs);
}

void Application::checkQuit()
{
    QMutexLocker lock(&m_sessionMutex);
    if (m_sessions.isEmpty() && (!m_taskManager || m_taskManager->rowCount() == 0))
        QCoreApplication::quit();
}

void Application::finalize()
{
    if (m_finalized)
        return;
    m_finalized = true;

    // The window and every QML object go first: nothing may bind to what
    // is torn down below.
    delete m_engine;
    m_engine = nullptr;
    // QML objects the window let go of before it closed (a closed tab's
    // page, a menu) wait for deletion still, and their stored keys listen
    // to the settings: they go now, while the settings exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    if (m_taskManager) {
        m_taskManager->abortAll();
        if (const int active = m_taskManager->rowCount(); active > 0)
            qWarning("Application: %i scripts are still active", active);
    }

    if (m_settings) {
        const QString path = ProgramStart::settingsPath();
        if (!NVDB_Writer::store_data(m_settings, path))
            qWarning("Failed to write %s", qUtf8Printable(path));
        dropSettings();
    }

    releaseSessions();
    AppLog::close();
}

void Application::dropSettings()
{
    // Only what start-up made is dropped (tests bring their own).
    if (!m_settings)
        return;
    // The facade goes with the store: nothing may read a store that is gone
    // through it (PathSupport and the printing ask it from any thread).
    if (m_preferences) {
        if (Preferences::instance() == m_preferences)
            Preferences::setInstance(nullptr);
        delete m_preferences;
        m_preferences = nullptr;
    }
    delete m_settings;
    m_settings = nullptr;
}

void Application::releaseSessions()
{
    QList<Session*> held;
    {
        QMutexLocker lock(&m_sessionMutex);
        beginResetModel();
        for (Session* session : std::as_const(m_sessions)) {
            disconnect(session, nullptr, this, nullptr);
            disconnect(session->deviceInfo(), nullptr, this, nullptr);
            session->lifetimeLock().unlock(); // the listing's read lock
            if (session->lifetimeLock().tryLockForWrite())
                session->deleteLater();
            else
                held.append(session);
        }
        m_sessions.clear();
        m_preferencesSession = nullptr;
        m_overviewSession = nullptr;
        endResetModel();
    }
    // A script that outlived the abort still holds these: freeing one would
    // pull it from under the script, so it is left allocated.
    for (const Session* session : std::as_const(held))
        qWarning("Application: session %d is still in use and is left allocated", session->sessionId());
}
