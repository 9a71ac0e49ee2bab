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
// Every model bound to a key shows the same list (see StoredListKey).

#include "app/settings/StoredListKey.h"
#include "core/nvdb/NVDB.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class RecentFilesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString prefName READ prefName WRITE setPrefName NOTIFY prefNameChanged)
    Q_PROPERTY(int length READ length NOTIFY lengthChanged)
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength NOTIFY maxLengthChanged)
    Q_PROPERTY(bool existingFilesOnly READ existingFilesOnly WRITE setExistingFilesOnly NOTIFY existingFilesOnlyChanged)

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

    QString prefName() const { return m_key.name(); }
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

    StoredListKey m_key;
    QStringList m_items;
    int m_maxLength = 10;
    bool m_existingFilesOnly = false;
};
