#pragma once

// Where the program keeps its files: the configuration folder (settings
// file, log folder, installed packs) and the user's own folders (user, data,
// scripts, device database). The folder queries are static and may be called
// from any thread; the same class is a QML element that shows the folders as
// properties and offers a few path and URL conversions to the pages.
//
// The user folders are settings ("app.userFolder", "app.saveFolder",
// "app.scriptFolder", "app.tdbFolder"), read and written through the
// published Preferences. A stored folder is returned exactly as stored; an
// empty or unset one gives a default below the user folder, cleaned.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class Preferences;

class PathSupport : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString desktop READ desktop CONSTANT)
    Q_PROPERTY(QString documents READ documents CONSTANT)
    Q_PROPERTY(QString download READ download CONSTANT)
    Q_PROPERTY(QString executable READ executable CONSTANT)
    Q_PROPERTY(QString home READ home CONSTANT)
    Q_PROPERTY(QString movies READ movies CONSTANT)
    Q_PROPERTY(QString music READ music CONSTANT)
    Q_PROPERTY(QString pictures READ pictures CONSTANT)
    Q_PROPERTY(QString temp READ temp CONSTANT)
    Q_PROPERTY(QString appConfig READ appConfig CONSTANT)
    Q_PROPERTY(QString genericConfig READ genericConfig CONSTANT)
    Q_PROPERTY(QString appData READ appData CONSTANT)
    Q_PROPERTY(QString genericData READ genericData CONSTANT)
    Q_PROPERTY(QString configFolder READ configFolder CONSTANT)
    Q_PROPERTY(QString logFolder READ logFolder CONSTANT)
    Q_PROPERTY(QString packFolder READ packFolder CONSTANT)
    Q_PROPERTY(QString userFolder READ userFolder WRITE setUserFolder NOTIFY userFolderChanged)
    Q_PROPERTY(QString userFolderRaw READ userFolderRaw NOTIFY userFolderChanged)
    Q_PROPERTY(QString dataFolder READ dataFolder WRITE setDataFolder NOTIFY dataFolderChanged)
    Q_PROPERTY(QString dataFolderRaw READ dataFolderRaw NOTIFY dataFolderChanged)
    Q_PROPERTY(QString scriptFolder READ scriptFolder WRITE setScriptFolder NOTIFY scriptFolderChanged)
    Q_PROPERTY(QString scriptFolderRaw READ scriptFolderRaw NOTIFY scriptFolderChanged)
    Q_PROPERTY(QString tdbFolder READ tdbFolder WRITE setTdbFolder NOTIFY tdbFolderChanged)
    Q_PROPERTY(QString tdbFolderRaw READ tdbFolderRaw NOTIFY tdbFolderChanged)

public:
    // Follows the published Preferences when there are any (the element's
    // change signals come from them); without, the element still answers
    // with the defaults.
    explicit PathSupport(QObject* parent = nullptr);

    // ---- the program's folder (any thread) ----
    // Where the program reads what ships beside it (default settings, device
    // database, packs, documents): the folder of the running program file,
    // unless a test runner that starts the application in a folder of its
    // own has set another before start-up. An empty folder puts the
    // program's own back.
    static void setProgramFolder(const QString& folder);

    // ---- the configuration folder (any thread) ----
    // Set once, by start-up.
    static void setConfigFolder(const QString& folder);
    // The stored folder; before start-up has set one, the per-user
    // application configuration folder.
    static QString configFolder();
    static QString logFolder();  // the configuration folder's "logs"
    static QString packFolder(); // the configuration folder's "packs"

    // ---- the user folders (any thread) ----
    static QString userFolder();
    static QString dataFolder();
    static QString scriptFolder();
    static QString tdbFolder();
    // The settings as stored: empty when unset or without Preferences.
    static QString userFolderRaw();
    static QString dataFolderRaw();
    static QString scriptFolderRaw();
    static QString tdbFolderRaw();
    // Through Preferences; nothing without them. The change signals come
    // from the preference change, not from here.
    static void setUserFolder(const QString& folder);
    static void setDataFolder(const QString& folder);
    static void setScriptFolder(const QString& folder);
    static void setTdbFolder(const QString& folder);

    // Shows the path in the desktop's file browser: a folder opened, a file
    // (or anything that is no existing folder) shown in its folder.
    Q_INVOKABLE static void showInExplorer(const QString& path);

    // ---- the element's conversions ----
    Q_INVOKABLE static QString cleanPath(const QString& path);
    // False for an empty path and for a bare network server name (two
    // slashes and a name, with or without a trailing slash), which is
    // answered without asking the file system (a server that does not answer
    // would hold the caller for long); otherwise whether the path names an
    // existing folder.
    Q_INVOKABLE static bool dirExists(const QString& path);
    // The path itself when it names an existing folder, else its folder part.
    Q_INVOKABLE static QString getFolder(const QString& path);
    // The path of an image file: the path itself when its suffix names a
    // format the image writer knows, else the path with "." and `suffix`
    // added, so that a name typed without a suffix can still be written.
    Q_INVOKABLE static QString imageFilePath(const QString& path, const QString& suffix);
    // The path a save under that name filter writes: "." and the filter's
    // first extension added unless the name ends in one of its extensions
    // (platform::withFilterSuffix, the save dialogs' own rule).
    Q_INVOKABLE static QString withFilterSuffix(const QString& path, const QString& filter);
    // A text made fit to be part of a file name: the characters no file
    // system takes in a name (/ \ : * ? " < > |) and the control
    // characters become "_".
    Q_INVOKABLE static QString fileNamePart(const QString& text);
    // Web pages, "mailto:" links and local documents, by the desktop's handler.
    Q_INVOKABLE static bool openUrl(const QUrl& url);
    Q_INVOKABLE static QString pathFromUrl(const QUrl& url);
    Q_INVOKABLE static QUrl urlFromPath(const QString& path);

    // The program's folder (see setProgramFolder).
    static QString executable();
    // The system's standard locations, looked up at every read.
    static QString desktop();
    static QString documents();
    static QString download();
    static QString home();
    static QString movies();
    static QString music();
    static QString pictures();
    static QString temp();
    static QString appConfig();
    static QString genericConfig();
    static QString appData();
    static QString genericData();

signals:
    void userFolderChanged();
    void scriptFolderChanged();
    void tdbFolderChanged();
    void dataFolderChanged();

private slots:
    void onPreferenceChanged(const QString& name, const QVariant& value);

private:
    QPointer<Preferences> m_preferences;
};
