/*
 * Looks up a device's name, hardware revision and, for a product code, its type name in the device
 * database, filling found along the way.
 */
#include "device/DeviceIdentity.h"

#include "device/DeviceServices.h"
#include "qtvalue/QtValue.h"

#include <string>

DeviceIdentity::DeviceIdentity(const QByteArray& typeName) : type(QString::fromUtf8(typeName)) { lookUp(); }

DeviceIdentity::DeviceIdentity(int code) : productCode(code) { lookUp(); }

void DeviceIdentity::lookUp()
{
    const TagDB& db = DeviceServices::current().tagDB();
    // A nonzero product code selects the tag "type"; otherwise the type name is used with the tag
    // "dev", and the unused tag is left empty.
    const bool byCode = productCode != 0;
    const std::string code = byCode ? std::to_string(productCode) : std::string();
    const TagDB::Tags tags = {{"dev", byCode ? std::string() : type.toStdString()}, {"type", code}};

    // An entry that is there but no text still counts as found.
    const auto text = [&](const char* entry, const TagDB::Tags& withTags, QString& out) {
        kest::Value value;
        if (!db.lookup("", entry, withTags, value))
            return;
        found = true;
        out = QtValue::toString(value);
    };
    text("deviceinfo.name", tags, name);
    text("deviceinfo.hwRev", tags, hwRev);
    if (byCode)
        text("deviceinfo.dev", {{"type", code}}, type);
}
