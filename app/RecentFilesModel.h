#pragma once

// A most-recently-used list of texts kept in one settings key as a list of
// strings, most recent first: under "app.recentFiles", with existing files
// only, the File > Open Recent menu and the start page's recent files; under
// "app." + a connection mode's name + ".recentPorts", the recent device
// addresses of that mode.
//
// Items are told apart as the system tells files apart when both are
// absolute paths (letter case counts on Linux, not on Windows), and without
// regard to case otherwise (device addresses).
//
// Every model bound to a key shows the same list: the model listens to the
// store and reloads when its key changes, whoever changed it, on its own
// thread (a change from another thread arrives queued). Its own saves come
// back to it that way too, after the row change they belong to.

#include "app/ListenedKey.h"
#include "core/Nvdb.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class RecentFilesModel : public QAbstractListModel, public kest::NVDB_Listener
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString prefName READ prefName WRITE setPrefName NOTIFY prefNameChanged)
    Q_PROPERTY(int length READ length NOTIFY lengthChanged)
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength NOTIFY maxLengthChanged)
    Q_PROPERTY(bool existingFilesOnly READ existingFilesOnly WRITE setExistingFilesOnly
                   NOTIFY existingFilesOnlyChanged)

public:
    enum Roles {
        PathRole = Qt::UserRole, // 256: the item as stored
        FilenameRole,            // 257 (also display and edit): its last path component
    };

    // Over the program's settings store.
    explicit RecentFilesModel(QObject* parent = nullptr);
    // Over the given store (null: the list lives in the model only). The
    // store must outlive the model.
    explicit RecentFilesModel(kest::NVDB* store, QObject* parent = nullptr);
    ~RecentFilesModel() override;

    QString prefName() const { return m_prefName; }
    void setPrefName(const QString& name);
    int length() const { return int(m_items.size()); }
    int maxLength() const { return m_maxLength; }
    // A negative length counts as 0; surplus items are dropped and saved.
    void setMaxLength(int length);
    bool existingFilesOnly() const { return m_existingFilesOnly; }
    // Turning it on reloads; turning it off brings nothing back until the
    // next reload.
    void setExistingFilesOnly(bool on);

    // Whether two items name the same entry (see above).
    static bool sameItem(const QString& a, const QString& b);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Any thread, inside the store's lock.
    void nvdbUpdated(const kest::Value& key, const kest::Value& value) override;

public slots:
    // The file's canonical path (its absolute one when it does not exist)
    // goes to the top; nothing for an empty path.
    void addRecentFile(const QString& path);
    // Moves a known item to the top, keeping its spelling, or adds a new one
    // there, dropping the oldest when the list is full.
    void addRecentItem(const QString& item);
    void removeRecentItem(const QString& item);
    void clear();

signals:
    void lengthChanged();
    void maxLengthChanged();
    void prefNameChanged();
    void existingFilesOnlyChanged();

private:
    int indexOf(const QString& item) const;
    void reload();
    void save();

    kest::NVDB* m_store;
    QString m_prefName;
    ListenedKey m_listened;
    QStringList m_items;
    int m_maxLength = 10;
    bool m_existingFilesOnly = false;
};
