/*
 * Builds a program folder and a settings folder in a temporary directory, links the fixture pack
 * into the program folder and loads packs from there. It then publishes its preferences and
 * installs its device services for the process, and the destructor takes both back. savedSettings
 * writes the store into the settings folder and reads the file back.
 */
#include "DevtestEnvironment.h"

#include "app/settings/SettingsFiles.h"

#include <QDir>
#include <QFile>

QString DevtestEnvironment::packFolder() { return QStringLiteral(OSC_PACK_FIXTURES "/devtest"); }

DevtestEnvironment::DevtestEnvironment() : DevtestEnvironment(packFolder()) {}

DevtestEnvironment::DevtestEnvironment(const QString& packFolder)
{
    const QDir root(m_folder.path());
    // The program folder holds the one pack, linked rather than copied.
    m_valid = m_folder.isValid() && root.mkpath(QStringLiteral("program/packs")) &&
              root.mkpath(QStringLiteral("settings")) &&
              QFile::link(packFolder, root.filePath(QStringLiteral("program/packs/") + QDir(packFolder).dirName()));
    m_packs.refresh({root.filePath(QStringLiteral("program")), root.filePath(QStringLiteral("settings")),
                     root.filePath(QStringLiteral("settings/db"))});
    Preferences::setInstance(&m_preferences);
    DeviceServices::install(&m_services);
}

DevtestEnvironment::~DevtestEnvironment()
{
    DeviceServices::withdraw(&m_services);
    // The preferences are unpublished only while they are still this environment's, so an instance
    // set since then is left alone.
    if (Preferences::instance() == &m_preferences)
        Preferences::setInstance(nullptr);
}

QByteArray DevtestEnvironment::savedSettings()
{
    const QString path = QDir(m_folder.path()).filePath(QStringLiteral("settings/app.nvd"));
    if (!NVDB_Writer::store_data(&m_store, path))
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
