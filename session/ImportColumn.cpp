#include "session/ImportColumn.h"

#include "device/DeviceServices.h"
#include "qtvalue/QtValue.h"

namespace {

constexpr int kMaxUnitText = 8;
constexpr int kMinFactorText = 4;

kest::Value entryKey(const char* text) { return kest::Value::fromStatic(text); }

} // namespace

bool ImportColumn::isNumberLike(const kest::Value& v)
{
    return v.isNumber() || v.isVector() || v.type() == kest::Value::TypeBoolean;
}

bool ImportColumn::isNumeric(const QString& text)
{
    bool ok = false;
    const QByteArray bytes = text.toLatin1();
    bytes.toDouble(&ok);
    // A hexadecimal integer starts with a decimal digit ("1F", "0x1F"), so
    // that words of the letters a to f ("abc", "cafe") stay words.
    if (!ok && !bytes.isEmpty() && bytes[0] >= '0' && bytes[0] <= '9')
        bytes.toLongLong(&ok, 16);
    return ok || text == QLatin1String("---");
}

bool ImportColumn::parseUnitText(const QString& text, kest::Unit& out)
{
    const QByteArray bytes = text.toUtf8();
    if (kest::Unit::parse(bytes.constData(), int(bytes.size()), out))
        return true;
    static const struct {
        const char* spelling;
        const char* unit;
    } spellings[] = {{"v", "[V]"},     {"mv", "[mV]"},     {"mw", "[mW]"},    {"ma", "[mA]"}, {"ua", "[uA]"},
                     {"degc", "[dC]"}, {"mdegc", "[mdC]"}, {"mdeg", "[mdC]"}, {"mc", "[mdC]"}};
    for (const auto& s : spellings) {
        if (text.compare(QLatin1String(s.spelling), Qt::CaseInsensitive) == 0)
            return kest::Unit::parse(s.unit, int(strlen(s.unit)), out);
    }
    return false;
}

kest::Value ImportColumn::parseHeaderUnit(const QString& text, int& position, const kest::Value& fallback)
{
    position = -1;
    if (text.size() < 3)
        return fallback;
    QString unitText;
    int at = -1;
    if (text.endsWith(QLatin1Char(')'))) {
        at = int(text.lastIndexOf(QLatin1Char('(')));
        if (at < 0)
            return fallback;
        unitText = text.mid(at + 1, text.size() - at - 2);
    } else {
        const int blank = int(text.lastIndexOf(QLatin1Char(' ')));
        if (blank < 0)
            return fallback;
        at = blank + 1;
        unitText = text.mid(at);
    }
    if (unitText.isEmpty() || unitText.size() > kMaxUnitText)
        return fallback;
    double factor = 1.0;
    if (unitText.size() >= kMinFactorText && unitText.startsWith(QLatin1String("0."))) {
        int end = 2;
        while (end < unitText.size() && unitText[end].isDigit())
            ++end;
        if (end == unitText.size())
            return fallback; // digits only: a number, no unit
        factor = unitText.left(end).toDouble();
        unitText = unitText.mid(end);
    }
    kest::Unit unit;
    if (!parseUnitText(unitText, unit))
        return fallback;
    position = at;
    return kest::Value::makeVector(factor, unit);
}

QString ImportColumn::parameterName(const QString& header, int n)
{
    QString text = header.trimmed();
    int position = -1;
    parseHeaderUnit(text, position, kest::Value());
    if (position >= 0)
        text = text.left(position).trimmed();
    QString name;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            name.append(c);
        else if (c == QLatin1Char(' '))
            name.append(QLatin1Char('_'));
    }
    while (!name.isEmpty() && !name[0].isLetter()) {
        if (name[0].isDigit()) {
            name.prepend(QLatin1Char('P'));
            break;
        }
        name.remove(0, 1);
    }
    return name.isEmpty() ? QStringLiteral("Column%1").arg(n) : name;
}

ImportColumn::ImportColumn(int index_, const QString& header_, const QString& firstValue, const kest::Value& entry)
    : index(index_)
    , header(header_)
    , archetype(kest::Value::makeString(""))
{
    if (isNumeric(firstValue)) {
        int position = -1;
        archetype = parseHeaderUnit(header, position, kest::Value(int32_t(1)));
    }
    if (entry.isMap() && entry.get(entryKey("archetype")).type() != kest::Value::TypeNull)
        archetype = entry.get(entryKey("archetype"));
    if (isNumberLike(archetype)) {
        parameter = parameterName(header, index + 1);
        if (entry.isMap())
            parameter = QtValue::toString(entry.get(entryKey("parameter")));
    }
    nativeUnits = archetype.isVector() ? archetype : kest::Value::makeVector(1.0, kest::Unit());
    units = entry.isMap() ? entry.get(entryKey("units")) : kest::Value();
    if (!units.isVector())
        units = nativeUnits;
}

int ImportColumn::valueType() const
{
    switch (archetype.type()) {
    case kest::Value::TypeBoolean:
        return 1;
    case kest::Value::TypeVector:
        return 4;
    default:
        return 3;
    }
}

ImportColumn ImportColumn::forFile(const QString& kind, int index, const QByteArray& header,
                                   const QByteArray& firstValue)
{
    kest::Value mapping;
    kest::Value entry;
    if (lookupDeviceEntry(QString(), QStringLiteral("importing.columns"), {{"ext", kind.toStdString()}}, mapping) &&
        mapping.isMap())
        entry = mapping.get(kest::Value::makeString(header.constData(), int(header.size())));
    return ImportColumn(index, QString::fromUtf8(header), QString::fromLatin1(firstValue), entry);
}
