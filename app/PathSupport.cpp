#include "app/PathSupport.h"

#include "app/settings/Preferences.h"
#include "platform/FileBrowser.h"
#include "platform/SaveFileDialog.h"
#include "platform/UrlOpener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {

const QString kUserFolderKey = QStringLiteral("app.userFolder");
const QString kDataFolderKey = QStringLiteral("app.saveFolder");
const QString kScriptFolderKey = QStringLiteral("app.scriptFolder");
const QString kTdbFolderKey = QStringLiteral("app.tdbFolder");

// The configuration folder, the program folder set by a test runner, and
// their (plain) lock live from start to end of the process.
QMutex configMutex;
QString configFolderValue;
QString programFolderValue;

QString joinClean(const QString& folder, const QString& name)
{
    return QDir::cleanPath(folder + QDir::separator() + name);
}

QString storedText(const QString& key)
{
    Preferences* preferences = Preferences::instance();
    if (!preferences)
        return {};
    const QVariant value = preferences->get(key);
    // A key without a value reads as a null variant; a value of another kind
    // than text is no folder.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

void store(const QString& key, const QString& folder)
{
    if (Preferences* preferences = Preferences::instance())
        preferences->set(key, folder);
}

QString folderBelowUser(const QString& key, const QString& name)
{
    const QString stored = storedText(key);
    return stored.isEmpty() ? joinClean(PathSupport::userFolder(), name) : stored;
}

// Two slashes (either kind) and a name, with or without one slash after it.
bool isBareServerName(const QString& path)
{
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!slashed.startsWith(QLatin1String("//")))
        return false;
    return !QDir::cleanPath(slashed.mid(2)).contains(QLatin1Char('/'));
}

QString location(QStandardPaths::StandardLocation type) { return QStandardPaths::writableLocation(type); }

} // namespace

PathSupport::PathSupport(QObject* parent) : QObject(parent), m_preferences(Preferences::instance())
{
    if (m_preferences)
        connect(m_preferences, &Preferences::valueChanged, this, &PathSupport::onPreferenceChanged,
                Qt::DirectConnection);
}

// ---- program and configuration folders ----

void PathSupport::setProgramFolder(const QString& folder)
{
    QMutexLocker lock(&configMutex);
    programFolderValue = folder;
}

QString PathSupport::executable()
{
    {
        QMutexLocker lock(&configMutex);
        if (!programFolderValue.isEmpty())
            return programFolderValue;
    }
    return QCoreApplication::applicationDirPath();
}

void PathSupport::setConfigFolder(const QString& folder)
{
    QMutexLocker lock(&configMutex);
    configFolderValue = folder;
}

QString PathSupport::configFolder()
{
    QString folder;
    {
        QMutexLocker lock(&configMutex);
        folder = configFolderValue;
    }
    return folder.isEmpty() ? location(QStandardPaths::AppConfigLocation) : folder;
}

QString PathSupport::logFolder() { return joinClean(configFolder(), QStringLiteral("logs")); }

QString PathSupport::packFolder() { return joinClean(configFolder(), QStringLiteral("packs")); }

// ---- user folders ----

QString PathSupport::userFolder()
{
    const QString stored = storedText(kUserFolderKey);
    return stored.isEmpty() ? joinClean(location(QStandardPaths::DocumentsLocation), QStringLiteral("Oscillarium"))
                            : stored;
}

QString PathSupport::dataFolder() { return folderBelowUser(kDataFolderKey, QStringLiteral("data")); }
QString PathSupport::scriptFolder() { return folderBelowUser(kScriptFolderKey, QStringLiteral("scripts")); }
QString PathSupport::tdbFolder() { return folderBelowUser(kTdbFolderKey, QStringLiteral("db")); }

QString PathSupport::userFolderRaw() { return storedText(kUserFolderKey); }
QString PathSupport::dataFolderRaw() { return storedText(kDataFolderKey); }
QString PathSupport::scriptFolderRaw() { return storedText(kScriptFolderKey); }
QString PathSupport::tdbFolderRaw() { return storedText(kTdbFolderKey); }

void PathSupport::setUserFolder(const QString& folder) { store(kUserFolderKey, folder); }
void PathSupport::setDataFolder(const QString& folder) { store(kDataFolderKey, folder); }
void PathSupport::setScriptFolder(const QString& folder) { store(kScriptFolderKey, folder); }
void PathSupport::setTdbFolder(const QString& folder) { store(kTdbFolderKey, folder); }

void PathSupport::onPreferenceChanged(const QString& name, const QVariant& value)
{
    Q_UNUSED(value);
    if (name == kUserFolderKey) {
        emit userFolderChanged();
        // The folders without a setting of their own follow the user folder.
        if (dataFolderRaw().isEmpty())
            emit dataFolderChanged();
        if (scriptFolderRaw().isEmpty())
            emit scriptFolderChanged();
        if (tdbFolderRaw().isEmpty())
            emit tdbFolderChanged();
    } else if (name == kDataFolderKey) {
        emit dataFolderChanged();
    } else if (name == kScriptFolderKey) {
        emit scriptFolderChanged();
    } else if (name == kTdbFolderKey) {
        emit tdbFolderChanged();
    }
}

// ---- conversions ----

void PathSupport::showInExplorer(const QString& path)
{
    const bool isFolder = QFileInfo(path).isDir();
    platform::showInFileBrowser(QDir::toNativeSeparators(path), !isFolder);
}

QString PathSupport::cleanPath(const QString& path) { return QDir::cleanPath(path); }

bool PathSupport::dirExists(const QString& path)
{
    if (path.isEmpty() || isBareServerName(path))
        return false;
    return QDir(path).exists();
}

QString PathSupport::getFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() ? path : info.path();
}

QString PathSupport::imageFilePath(const QString& path, const QString& suffix)
{
    const QByteArray own = QFileInfo(path).suffix().toLower().toUtf8();
    if (!own.isEmpty() && QImageWriter::supportedImageFormats().contains(own))
        return path;
    return path + QLatin1Char('.') + suffix;
}

QString PathSupport::withFilterSuffix(const QString& path, const QString& filter)
{
    return platform::withFilterSuffix(path, filter);
}

QString PathSupport::fileNamePart(const QString& text)
{
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    QString part = text;
    for (QChar& c : part) {
        if (c.unicode() < 32 || c.unicode() == 127 || refused.contains(c))
            c = QLatin1Char('_');
    }
    return part;
}

bool PathSupport::openUrl(const QUrl& url) { return platform::openUrl(url); }

QString PathSupport::pathFromUrl(const QUrl& url) { return url.toLocalFile(); }

QUrl PathSupport::urlFromPath(const QString& path) { return QUrl::fromLocalFile(path); }

// ---- standard locations ----

QString PathSupport::desktop() { return location(QStandardPaths::DesktopLocation); }
QString PathSupport::documents() { return location(QStandardPaths::DocumentsLocation); }
QString PathSupport::download() { return location(QStandardPaths::DownloadLocation); }
QString PathSupport::home() { return location(QStandardPaths::HomeLocation); }
QString PathSupport::movies() { return location(QStandardPaths::MoviesLocation); }
QString PathSupport::music() { return location(QStandardPaths::MusicLocation); }
QString PathSupport::pictures() { return location(QStandardPaths::PicturesLocation); }
QString PathSupport::temp() { return location(QStandardPaths::TempLocation); }
QString PathSupport::appConfig() { return location(QStandardPaths::AppConfigLocation); }
QString PathSupport::genericConfig() { return location(QStandardPaths::GenericConfigLocation); }
QString PathSupport::appData() { return location(QStandardPaths::AppLocalDataLocation); }
QString PathSupport::genericData() { return location(QStandardPaths::GenericDataLocation); }
