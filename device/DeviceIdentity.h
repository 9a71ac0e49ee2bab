#pragma once

// A device's display name, hardware revision and (from a product code) its
// type name, looked up in the default segment of the device database. Some
// devices report their model as a numeric product code, others as a type
// name; either gives an identity. Nothing fails: what the database does not
// know stays empty, and found tells whether it knew anything.

#include <QByteArray>
#include <QString>

struct DeviceIdentity {
    // By type name: the entries "deviceinfo.name" and "deviceinfo.hwRev"
    // for the tag "dev" = the name (the tag "type" empty).
    explicit DeviceIdentity(const QByteArray& typeName);
    // By product code: the same entries for the tag "type" = the code in
    // decimal (the tag "dev" empty), and the type name from "deviceinfo.dev".
    // The code 0 is no code: it looks up as an empty type name.
    explicit DeviceIdentity(int code);

    int productCode = 0;
    QString type;
    QString name;  // empty when not found
    QString hwRev; // empty when not found
    bool found = false;

private:
    void lookUp();
};
