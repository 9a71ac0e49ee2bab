#pragma once
// Device-support packs: the folders that add support for a device family
// (device database files, scripts, tool panels, firmware). The pack manager
// finds them, tells the program which pack serves a device type and fills the
// Application's device database from the database folders of the program,
// the user and every pack.
//
// So far it loads device database folders; the pack list (the list model QML
// shows), the pack registry and the installation of pack archives join it
// with the packs themselves.

#include <QObject>
#include <QString>

class TagDB;

class PackManager : public QObject
{
    Q_OBJECT

public:
    // The database is the Application's; it is not owned and must outlive
    // the manager.
    PackManager(QObject* parent, TagDB* database);

    // Loads the "*.tdb" files of the folder, in name order without regard to
    // case, into the segment, and then those of its "factory" subfolder
    // (unless the folder is itself one). Every error text goes to the
    // application log as a warning. A missing folder is skipped silently.
    void loadTdbFolder(const QString& segment, const QString& folder);

private:
    TagDB* m_database;
};
