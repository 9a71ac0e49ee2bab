#pragma once

// The user's saved device addresses, each with an optional name, kept in one
// settings key (under "app." + the connection mode's name + ".savedPorts")
// as a list of maps {"name", "address"}. The start page adds a recent
// address to it, removes one and renames one in place.
//
// Every model bound to a key shows the same list: the model listens to the
// store and reloads when its key changes, whoever changed it, on its own
// thread (a change from another thread arrives queued). Its own saves come
// back to it that way too, after the row change they belong to.

#include "app/ListenedKey.h"
#include "core/Nvdb.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

class SavedPortsModel : public QAbstractListModel, public kest::NVDB_Listener
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString prefName READ prefName WRITE setPrefName NOTIFY prefNameChanged)

public:
    enum Roles {
        NameRole = Qt::UserRole, // 256 (also display and edit)
        AddressRole,             // 257
    };

    // Over the program's settings store.
    explicit SavedPortsModel(QObject* parent = nullptr);
    // Over the given store (null: the list lives in the model only). The
    // store must outlive the model.
    explicit SavedPortsModel(kest::NVDB* store, QObject* parent = nullptr);
    ~SavedPortsModel() override;

    QString prefName() const { return m_prefName; }
    void setPrefName(const QString& name);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Renames a port (roles display, edit and name); the address stays.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Appends the address as an unnamed port, unless an unnamed port has
    // exactly this address already.
    Q_INVOKABLE void addPort(const QString& address);
    // Nothing for a row out of range.
    Q_INVOKABLE void remove(int index);

    // Any thread, inside the store's lock.
    void nvdbUpdated(const kest::Value& key, const kest::Value& value) override;

signals:
    void prefNameChanged();

private:
    struct Port {
        QString name;
        QString address;
    };

    void reload();
    void save();

    kest::NVDB* m_store;
    QString m_prefName;
    ListenedKey m_listened;
    QList<Port> m_ports;
};
