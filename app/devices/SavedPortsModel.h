#pragma once

// The user's saved device addresses, each with an optional name, kept in one
// settings key (under "app." + the connection mode's name + ".savedPorts")
// as a list of maps {"name", "address"}. The start page adds a recent
// address to it, removes one and renames one in place.
//
// Every model bound to a key shows the same list (see StoredListKey).

#include "app/settings/StoredListKey.h"
#include "core/nvdb/NVDB.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

class SavedPortsModel : public QAbstractListModel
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

    QString prefName() const { return m_key.name(); }
    void setPrefName(const QString& name);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Renames a port through the edit or name role (display is refused); the
    // address stays.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Appends the address as an unnamed port, unless an unnamed port has
    // exactly this address already.
    Q_INVOKABLE void addPort(const QString& address);
    // Nothing for a row out of range.
    Q_INVOKABLE void remove(int index);

signals:
    void prefNameChanged();

private:
    struct Port {
        QString name;
        QString address;
        bool operator==(const Port& other) const { return name == other.name && address == other.address; }
    };

    void reload();
    void save();

    StoredListKey m_key;
    QList<Port> m_ports;
};
