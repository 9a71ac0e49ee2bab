#pragma once

// How the detector builds the interface of the family it recognised. Each
// entry constructs one family's interface over the session's values and the
// open connection (with the family's own arguments) and hands it over; an
// empty entry means that family is not built into this program, and the
// detector then ends as on a refused unit.
//
// device/ never includes device/families/: the families library fills its
// entries, and the terminal (in device/) its own, into the program's table
// at start-up (see installedDeviceCreators); tests hand a detector a table
// of their own.

#include <QByteArray>
#include <QSharedPointer>
#include <QString>

#include <functional>

class DeviceConnection;
class DeviceInterface;
class ValueTable;

struct DeviceCreators {
    using Values = QSharedPointer<ValueTable>;

    // A unit of the Nimb family: its device and application names, the
    // family ("nimb" or "nimbb") and whether it wants checksums.
    std::function<DeviceInterface*(Values values, DeviceConnection* connection, const QString& device,
                                   const QString& app, const QString& family, bool checksums)>
        nimb;
    std::function<DeviceInterface*(Values values, DeviceConnection* connection)> t3;
    // Tarn and Tessel3 units are built with the whole identification reply.
    std::function<DeviceInterface*(Values values, DeviceConnection* connection, const QByteArray& reply)> tarn;
    std::function<DeviceInterface*(Values values, DeviceConnection* connection, const QByteArray& reply)> tessel3;
    std::function<DeviceInterface*(Values values, DeviceConnection* connection)> terminal;
};

// The program's table: what the program's detectors use unless given one.
// Filled once at start-up on the main thread, before any port thread runs;
// read-only afterwards.
DeviceCreators& installedDeviceCreators();
