#pragma once

// The connection modes the device database describes ("connectMode.*"), one
// row per mode, in priority order. The start page's "To device" box, the
// serial terminal's baud menu and a session's detect-hint box show them;
// device detection and the script function that opens a port build one to
// ask how a mode treats the baud rate. The list is read once, when the model
// is made: a pack installed later reaches only models made afterwards.
//
// A model may be made on any thread (detection builds one on the device
// port's thread); it is then used only by that thread. Building it reads
// only the device database, which guards itself.

#include "app/devices/ConnectMode.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <atomic>

class TagDB;

class ConnectModesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int DefaultHint READ defaultHint CONSTANT)

public:
    enum Roles {
        TextRole = Qt::UserRole, // 256 (also display and edit): the label
        HintRole,                // 257: the detect-hint mask
        ModeRole,                // 258: the ConnectMode object
    };

    // The hint of the mode a database entry marks as "default", shared by
    // every model of the process: 47 (any device) until a model finds such
    // a mode; every model that finds one overwrites it.
    static std::atomic<int> DefaultHint;

    // Reads the modes of the Application's device database.
    explicit ConnectModesModel(QObject* parent = nullptr);
    // Reads the modes of the given database (none: no modes).
    ConnectModesModel(const TagDB* database, QObject* parent);

    static int defaultHint() { return DefaultHint.load(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The mode of the row; null when the row is negative or not below the
    // row count.
    Q_INVOKABLE ConnectMode* getMode(int row) const;
    // The first row whose hint equals detectHint exactly (no bit test), else
    // -1.
    Q_INVOKABLE int findRowByHint(int detectHint) const;
    // What a connection in the mode of the row opens for the typed address
    // (addressForMode); a row outside the model takes no baud rate.
    Q_INVOKABLE QString addressToOpen(int row, const QString& typed) const;

private:
    QList<ConnectMode*> m_modes; // children, in display order
};

// The DeviceKind mask of detect-hint names separated by "|" ("nimb | t3"
// gives 5): each name trimmed and looked up without regard to case, the
// results OR-ed. An empty text or only unknown names give 0.
int parseDetectHints(const QByteArray& text);

// The address opened for a typed one in a mode with these baud rules; empty
// when the mode refuses it. Only a serial address (platform::isSerialAddress)
// is touched: its settings after the first colon are cut off where the mode
// takes no baud rate, and one without settings is refused where the mode
// needs them. Nothing is trimmed or changed in case.
QString addressForMode(const QString& typed, bool baudAccepted, bool baudRequired);
