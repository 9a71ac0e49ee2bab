#pragma once

// What device code needs from the program around it, and may not reach
// directly because the program sits above it: the device database, which
// database segment serves a device type (the segment of the pack registered
// for it), the user's preferences, and how a connect mode treats the baud. The application installs its
// implementation once at start-up, before any device thread runs, and takes
// it away only after they have all ended; device code asks current() each
// time and never keeps the object.
//
// With nothing installed (a test that does not care, a tool) the answers are
// safe and empty: an empty database, the default segment "", no preference
// values, writes that go nowhere, and no connect modes.
//
// To widen the door for another lookup: add a virtual member here whose
// base body is the safe answer, override it in the application's
// implementation (app/devices/AppDeviceServices), and call it through
// current(). Callers never need to know whether anything is installed.

#include "core/value/Value.h"
#include "tagdb/TagDB.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace kest {
class NVDB;
}

class DeviceServices
{
public:
    DeviceServices() = default;
    DeviceServices(const DeviceServices&) = delete;
    DeviceServices& operator=(const DeviceServices&) = delete;
    virtual ~DeviceServices() = default;

    // The device database, filled with every pack's entries. Any thread: the
    // database has a lock of its own.
    virtual const TagDB& tagDB() const;
    // The database segment of the device type: the name of the pack
    // registered for it, "" (the default segment) when none is.
    virtual QString packSegment(const QString& deviceType) const;
    // The preference's value, an invalid variant when it has none.
    virtual QVariant preference(const QString& key) const;
    // Stores a preference value.
    virtual void setPreference(const QString& key, const QVariant& value);
    // Whether detection may find the baud rate for the connect mode whose
    // detect hint is exactly this kind mask (false when the user must give
    // it); nothing when no connect mode has that hint. Read afresh on each
    // call, so that packs installed since count. The base knows no modes.
    virtual std::optional<bool> connectModeBaudDetectable(unsigned hint) const;
    // The program's settings store, where the views keep per-device
    // layouts; null (nothing read or kept) in the base. GUI thread.
    virtual kest::NVDB* settingsStore() const;

    // The installed services, or the safe defaults. Any thread.
    static DeviceServices& current();
    // Installs services for the whole process (null puts the defaults back)
    // and returns the ones replaced (null for the defaults). The caller
    // keeps ownership and must keep them alive while installed.
    static DeviceServices* install(DeviceServices* services);
    // Puts the defaults back if these services are the installed ones (an
    // owner going away); false, and nothing changed, otherwise.
    static bool withdraw(DeviceServices* services);
};

// TagDB::lookup through the installed services: the entry in the segment,
// else in the default one, for the tags (texts UTF-8). False, and out
// untouched, when nothing matches.
bool lookupDeviceEntry(const QString& segment, const QString& name, const TagDB::Tags& tags, kest::Value& out);
