#pragma once
// Device-support packs: the folders that add support for a device family
// (device database files, scripts, tool panels, firmware, documentation).
// The pack manager finds them at start-up, keeps the newest version of each
// pack name, registers which pack serves which device type, fills the
// Application's device database from the database folders of the program,
// the user and every pack, and installs pack archives for the next start.
//
// QML sees the packs as a list model: one row per pack found, in the order
// they were found. The pack list is written only by refresh, during
// start-up; afterwards packForDevice and packByName may be called from any
// thread.

#include "app/packs/PackInfo.h"
#include "core/value/Value.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class TagDB;

class PackManager : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Cannot be created by QML")

public:
    enum Roles {
        PackNameRole = Qt::UserRole, // 256 "packName"
        VersionRole,                 // 257 "version": the packed version
        PathRole,                    // 258 "path"
        DescriptionRole,             // 259: answered, but not named
    };

    // The folders refresh reads.
    struct Folders {
        QString program;       // the program's own folder
        QString configuration; // the configuration folder
        QString userDatabase;  // the user's device database folder
    };

    // The database is the Application's; it is not owned and must outlive
    // the manager. The pack list stays empty until refresh.
    PackManager(QObject* parent, TagDB* database);
    ~PackManager() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Rebuilds the pack list and the registry from the "packs" folders of the
    // program and of the configuration folder (when that is another folder),
    // then loads the device database folders: the program's "db", the
    // configuration folder's "db" (when another folder), the user's database
    // folder, and for every pack its "db" (into the pack's segment) and its
    // "firmware" (into the default segment). The first form reads the
    // running program's folders.
    void refresh();
    void refresh(const Folders& folders);

    // The pack of that name, else the built-in entry (empty, version 0).
    PackInfo packByName(const QString& name) const;
    // The pack whose manifest's "device" filter accepts the device type (the
    // most specific filter wins, then the pack registered first), else the
    // built-in entry.
    PackInfo packForDevice(const QString& deviceType) const;
    // Every pack found, in list order, without the built-in entry.
    QList<PackInfo> installedPacks() const;

    // Installs a pack archive into the configuration folder's "packs"
    // folder, for the next start; the running program's packs do not
    // change. Returns "" on success, else the reason (PackInstaller).
    Q_INVOKABLE QString install(const QString& path) const;

    // The manifest rules (PackManifest::validate).
    static bool validateManifest(const QString& path, const QByteArray& text, kest::Value& out);

    // Loads the "*.tdb" files of the folder, in name order without regard to
    // case, into the segment, and then those of its "factory" subfolder
    // (unless the folder is itself one). Every error text goes to the
    // application log as a warning. A missing folder is skipped silently.
    void loadTdbFolder(const QString& segment, const QString& folder);

    // The Application's database that refresh fills.
    TagDB* database() const { return m_database; }

private:
    void loadPacks(const QString& packsFolder);

    TagDB* m_database;
    QHash<QString, int> m_index; // pack name to its position in m_packs
    QList<PackInfo> m_packs;     // position 0: the built-in entry
    // Entry "pack" in the default segment: one variant per registered pack,
    // filtered on "dev" by the manifest's "device", valued with its name.
    std::unique_ptr<TagDB> m_registry;
};
