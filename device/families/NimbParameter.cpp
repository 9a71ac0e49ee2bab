#include "device/families/NimbParameter.h"

#include "device/families/NimbInterface.h"
#include "qtvalue/QtValue.h"

#include <QLocale>

#include <cmath>

namespace {

kest::Value key(const char* name) { return kest::Value::fromStatic(name); }

kest::Value unitless(double magnitude) { return kest::Value::makeVector(magnitude, kest::Unit()); }

bool isQuantity(const kest::Value& value) { return value.isVector(); }

bool readsAsDecimal(const QByteArray& text, double* out)
{
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    *out = d;
    return true;
}

bool readsInBase(const QByteArray& text, int base, double* out)
{
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok, base);
    if (!ok)
        return false;
    *out = double(n);
    return true;
}

// The magnitude of a number or quantity archetype.
double magnitudeOf(const kest::Value& value)
{
    return value.isVector() ? value.vectorMagnitude() : value.toDouble(1.0);
}

QByteArray listText(const kest::Value& list, int position)
{
    const kest::Value item = list.at(position);
    return item.isString() ? QtValue::toByteArray(item) : QByteArray();
}

} // namespace

NimbParameter::NimbParameter(NimbInterface* owner, const QString& headerName, const kest::Value& descriptor)
    : QObject(owner)
    , header(headerName)
    , rawArchetype(kest::Value::fromStatic(""))
{
    const kest::Value name = descriptor.get(key("parameter"));
    definition.name = name.isString() ? QtValue::toByteArray(name) : QByteArray();
    if (definition.name.isEmpty())
        definition.name = identifierFromHeader();
    if (descriptor.contains(key("archetype")))
        rawArchetype = descriptor.get(key("archetype"));
    definition.valueType = rawArchetype.type();
    if (descriptor.contains(key("base"))) {
        const kest::Value given = descriptor.get(key("base"));
        const int wanted = given.isNumber() ? given.roundToInt() : 10;
        if (wanted == 2 || wanted == 8 || wanted == 16)
            base = wanted;
    }
    definition.archetype = isQuantity(rawArchetype) ? rawArchetype : unitless(1.0);
    const kest::Value format = descriptor.get(key("format"));
    definition.format = format.isString() ? QtValue::toString(format) : QString();
    if (!descriptor.contains(key("format")) && base == 16)
        definition.format = QStringLiteral("0x%X");
    const kest::Value display = descriptor.get(key("displayUnits"));
    definition.displayUnits = display.isVector() ? display : definition.archetype;
    const kest::Value query = descriptor.get(key("query"));
    if (query.isList() && query.size() >= 2) {
        queryCommand = listText(query, 1);
        queryPattern = listText(query, 2);
    }
    const kest::Value set = descriptor.get(key("set"));
    if (set.isList() && set.size() >= 2) {
        setCommand = listText(set, 1);
        setPattern = listText(set, 2);
    }
    const kest::Value readonly = descriptor.get(key("readonly"));
    definition.readonly =
        setCommand.isEmpty() || (readonly.type() == kest::Value::TypeBoolean && readonly.toBool(false));
    const kest::Value hidden = descriptor.get(key("private"));
    definition.isPrivate = hidden.type() == kest::Value::TypeBoolean && hidden.toBool(false);
    definition.timeSeries = !definition.isPrivate;
}

NimbParameter::NimbParameter(NimbInterface* owner, const QString& headerName, int columnNumber,
                             const QString& valueText)
    : QObject(owner)
    , column(columnNumber)
    , header(headerName)
    , rawArchetype(kest::Value::fromStatic(""))
{
    definition.name = identifierFromHeader();
    definition.readonly = true;
    const QByteArray text = valueText.toUtf8().trimmed();
    double ignored = 0;
    if (readsAsDecimal(text, &ignored)) {
        rawArchetype = unitFromHeader();
    } else if (readsInBase(text, 16, &ignored)) {
        base = 16;
        definition.format =
            text.startsWith("0x") || text.startsWith("0X") ? QStringLiteral("0x%X") : QStringLiteral("%X");
        rawArchetype = unitFromHeader();
    }
    definition.valueType = rawArchetype.type();
    const bool numeric = !rawArchetype.isString();
    definition.timeSeries = numeric;
    definition.isPrivate = !numeric;
    definition.archetype = isQuantity(rawArchetype) ? rawArchetype : unitless(1.0);
    definition.displayUnits = definition.archetype;
    kest::Value first;
    if (parseValue(valueText.toUtf8(), first))
        definition.value = first;
}

bool NimbParameter::parseValue(const QByteArray& text, kest::Value& out) const
{
    if (rawArchetype.isString()) {
        out = QtValue::fromByteArray(text);
        return true;
    }
    const QByteArray trimmed = text.trimmed();
    double number = 0;
    const bool read = base == 10 ? readsAsDecimal(trimmed, &number) : readsInBase(trimmed, base, &number);
    if (!read) {
        if (!trimmed.startsWith("--"))
            return false;
        number = 0;
    }
    kest::Value result;
    const kest::Value& archetype = definition.archetype;
    if (archetype.isVector() && !archetype.vectorUnit().isEmpty())
        result = kest::Value::makeVector(number * archetype.vectorMagnitude(), archetype.vectorUnit());
    else if (archetype.isVector())
        result = kest::Value::fromDouble(number * archetype.vectorMagnitude());
    else
        result = kest::Value::fromDouble(number);
    if (rawArchetype.type() == kest::Value::TypeBoolean)
        result = kest::Value(number != 0);
    out = result;
    return true;
}

bool NimbParameter::formatValue(const kest::Value& value, QByteArray& out) const
{
    const int kind = rawArchetype.type();
    if (kind == kest::Value::TypeString) {
        if (!value.isString())
            return false;
        out = QtValue::toByteArray(value);
        return true;
    }
    if (kind == kest::Value::TypeBoolean) {
        if (value.type() == kest::Value::TypeBoolean)
            out = value.toBool(false) ? "1" : "0";
        else if (value.isNumber())
            out = value.number() == 0 ? "0" : "1";
        else if (value.isVector())
            out = value.vectorMagnitude() == 0 ? "0" : "1";
        else
            return false;
        return true;
    }
    if (kind != kest::Value::TypeNumber && kind != kest::Value::TypeVector)
        return false;
    double d = 0;
    if (value.type() == kest::Value::TypeBoolean) {
        d = value.toBool(false) ? 1 : 0;
    } else if (value.isNumber()) {
        d = value.number();
    } else if (value.isVector()) {
        if (rawArchetype.isVector()) {
            if (!value.magnitudeIn(rawArchetype.vectorUnit(), &d))
                return false;
        } else {
            d = value.vectorMagnitude();
        }
    } else {
        return false;
    }
    const double scale = magnitudeOf(rawArchetype);
    if (scale != 0)
        d /= scale;
    if (base == 10 && d != std::trunc(d)) {
        out = QByteArray::number(d, 'f', QLocale::FloatingPointShortest);
        return true;
    }
    out = QByteArray::number(static_cast<qlonglong>(std::llround(d)), base);
    return true;
}

QByteArray NimbParameter::identifierFromHeader() const
{
    QString name;
    for (const QChar c : header) {
        if (c.isLetterOrNumber() || c == QLatin1Char('_'))
            name += c;
        else if (c == QLatin1Char(' '))
            name += QLatin1Char('_');
    }
    qsizetype first = 0;
    while (first < name.size() && !name.at(first).isLetterOrNumber())
        ++first;
    name = name.mid(first);
    if (name.isEmpty())
        name = QStringLiteral("Column%1").arg(column);
    return name.toUtf8();
}

kest::Value NimbParameter::unitFromHeader() const
{
    const kest::Value one(int32_t(1));
    if (header.size() <= 2)
        return one;
    QString unitText;
    if (header.endsWith(QLatin1Char(')')) || header.endsWith(QLatin1Char(']'))) {
        const QChar open = header.endsWith(QLatin1Char(')')) ? QLatin1Char('(') : QLatin1Char('[');
        const qsizetype at = header.lastIndexOf(open);
        if (at < 0)
            return one;
        unitText = header.mid(at + 1, header.size() - 1 - (at + 1));
    } else {
        const qsizetype at = header.contains(QLatin1Char(' ')) ? header.lastIndexOf(QLatin1Char(' '))
                                                               : header.lastIndexOf(QLatin1Char('_'));
        if (at < 0)
            return one;
        unitText = header.mid(at + 1);
    }
    if (unitText.isEmpty() || unitText.size() > 8)
        return one;
    double scale = 1.0;
    if (unitText.size() >= 4 && unitText.startsWith(QLatin1String("0."))) {
        qsizetype end = 2;
        while (end < unitText.size() && unitText.at(end).isDigit())
            ++end;
        if (end == unitText.size())
            return one;
        scale = unitText.left(end).toDouble();
        unitText = unitText.mid(end);
    }
    kest::Unit unit;
    if (!unitFromName(unitText, unit))
        return one;
    return kest::Value::makeVector(scale, unit);
}

bool NimbParameter::unitFromName(const QString& text, kest::Unit& out)
{
    const QByteArray latin = text.toLatin1();
    if (kest::Unit::parse(latin.constData(), int(latin.size()), out))
        return true;
    static const struct {
        const char* name;
        const char* unit;
    } kShortNames[] = {{"v", "[V]"},     {"mv", "[mV]"},     {"mw", "[mW]"},    {"ma", "[mA]"}, {"ua", "[uA]"},
                       {"degc", "[dC]"}, {"mdegc", "[mdC]"}, {"mdeg", "[mdC]"}, {"mc", "[mdC]"}};
    const QByteArray lower = latin.toLower();
    for (const auto& entry : kShortNames) {
        if (lower == entry.name)
            return kest::Unit::parse(entry.unit, int(qstrlen(entry.unit)), out);
    }
    return false;
}
