// The parameter descriptors of the device database, and the formats and
// units derived from them. Wrong kinds anywhere give the fallbacks.

#include "device/DeviceInterface.h"

#include "device/DeviceServices.h"
#include "qtvalue/QtValue.h"

// The accessors build on one another. parameterDescriptor does the database lookup, and
// parameterAttribute reads one entry of its "attributes" map. The format, units and native-units
// calls each run their own attribute lookup. parameterUnits parses the format it is given, so a
// caller can pass the result of parameterFormat.
kest::Value DeviceInterface::parameterDescriptor(const QString& name, const QString& deviceType, const QString& app,
                                                 bool factory)
{
    const DeviceServices& services = DeviceServices::current();
    // The factory flag reaches the tag database as the text "1" or "0", like the other tag values.
    const TagDB::Tags tags = {
        {"dev", deviceType.toStdString()},
        {"app", app.toStdString()},
        {"factory", factory ? "1" : "0"},
    };
    kest::Value descriptor;
    // The lookup's own result is not checked: a failed lookup leaves descriptor as it was
    // constructed, which is what callers receive.
    services.tagDB().lookup(services.packSegment(deviceType).toStdString(), "parameters." + name.toStdString(), tags,
                            descriptor);
    return descriptor;
}

kest::Value DeviceInterface::parameterAttribute(const QString& name, const QString& attribute,
                                                const QString& deviceType, const QString& app)
{
    const kest::Value descriptor = parameterDescriptor(name, deviceType, app, false);
    // get answers null for anything that is no map.
    const kest::Value attributes = descriptor.get(kest::Value::fromStatic("attributes"));
    return attributes.get(QtValue::fromString(attribute));
}

QString DeviceInterface::parameterFormat(const QString& deviceType, const QString& app, const QString& name,
                                         const QString& fallback)
{
    const kest::Value format = parameterAttribute(name, QStringLiteral("Format"), deviceType, app);
    return format.isString() ? QtValue::toString(format) : fallback;
}

kest::Value DeviceInterface::parameterUnits(const QString& deviceType, const QString& app, const QString& name,
                                            const kest::Value& fallback, const QString& format)
{
    kest::Value units = fallback;
    // lastIndexOf picks the last bracket, so "%.2f [mV]" gives 6 and "[mV]", brackets included, is
    // parsed; "[V]" alone gives 0 and keeps the fallback.
    const qsizetype open = format.lastIndexOf(QLatin1Char('['));
    if (format.endsWith(QLatin1Char(']')) && open > 0) {
        const QByteArray text = format.mid(open).toUtf8();
        kest::Unit unit;
        // A parse that succeeds but yields no unit also keeps the fallback.
        if (kest::Unit::parse(text.constData(), int(text.size()), unit) && !unit.isEmpty())
            units = kest::Value::makeVector(1.0, unit);
    }
    // This is a second database lookup, made even when the format already gave a unit.
    const kest::Value attribute = parameterAttribute(name, QStringLiteral("Units"), deviceType, app);
    return attribute.isVector() ? attribute : units;
}

kest::Value DeviceInterface::parameterNativeUnits(const QString& deviceType, const QString& app, const QString& name,
                                                  const kest::Value& fallback)
{
    const kest::Value attribute = parameterAttribute(name, QStringLiteral("NativeUnits"), deviceType, app);
    return attribute.isVector() ? attribute : fallback;
}
