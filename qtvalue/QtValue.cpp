#include "qtvalue/QtValue.h"

#include "core/io/String_Stream.h"
#include "core/value/ValueObjects.h"

#include <QDate>
#include <QTime>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>
#include <QtGlobal>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using kest::Value;

constexpr int64_t kInt48Min = -(int64_t(1) << 47);
constexpr int64_t kInt48Max = (int64_t(1) << 47) - 1;
// Beyond 2^53 a double no longer holds every integer: such a number is not
// handed on as an integer that looks exact.
constexpr double kExactIntegerLimit = 9007199254740992.0;

Value int48Word(int64_t i)
{
    return Value::fromWord((uint64_t(Value::TagInt48) << 48) | (uint64_t(i) & Value::kAddressMask));
}

Value unrecognized(const QVariant& variant)
{
    const char* name = variant.metaType().name();
    qWarning("Failed to cast unrecognized QVariant<%s> to Value", name != nullptr ? name : "invalid");
    return Value();
}

Value fromLongLong(const QVariant& variant, qlonglong i)
{
    if (i >= kInt48Min && i <= kInt48Max)
        return int48Word(i);
    return Value::fromDouble(variant.toDouble());
}

Value fromULongLong(const QVariant& variant, qulonglong u)
{
    if (u <= qulonglong(kInt48Max))
        return int48Word(int64_t(u));
    return Value::fromDouble(variant.toDouble());
}

Value fromVariantMap(const QVariantMap& map)
{
    Value m = Value::makeMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        m.set(QtValue::fromString(it.key()), QtValue::fromVariant(it.value()), true); // null leaves no entry
    return m;
}

Value fromVariantHash(const QVariantHash& hash)
{
    Value m = Value::makeMap();
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        m.set(QtValue::fromString(it.key()), QtValue::fromVariant(it.value()), true);
    return m;
}

Value fromVariantList(const QVariantList& list)
{
    Value l = Value::makeList(int(list.size()));
    for (const QVariant& item : list)
        l.append(QtValue::fromVariant(item), true);
    return l;
}

// User types: sequences and maps through Qt's own converters, or a
// converter to QtValue that their code registered.
Value fromUserType(const QVariant& variant)
{
    if (variant.canConvert<QVariantList>())
        return fromVariantList(variant.value<QVariantList>());
    if (variant.canConvert<QtValue>())
        return variant.value<QtValue>().value();
    if (variant.canConvert<QVariantMap>())
        return fromVariantMap(variant.value<QVariantMap>());
    if (variant.canConvert<QVariantHash>())
        return fromVariantHash(variant.value<QVariantHash>());
    return unrecognized(variant);
}

QVariant toVariantAt(const Value& value, int depth);

QVariant mapToVariant(const Value& value, int depth)
{
    QVariantMap out;
    const kest::MapObject* m = kest::mapObject(value);
    for (int64_t i = 0; i < m->count; ++i)
        out.insert(QtValue::toString(m->pairs[i].key), toVariantAt(m->pairs[i].value, depth + 1));
    return out;
}

QVariant listToVariant(const Value& value, int depth)
{
    QVariantList out;
    const int n = value.size();
    out.reserve(n);
    for (int i = 1; i <= n; ++i)
        out.append(toVariantAt(value.at(i), depth + 1));
    return out;
}

QVariant toVariantAt(const Value& value, int depth)
{
    switch (value.type()) {
    case Value::TypeNumber:
    case Value::TypeVector: {
        const double x = value.toDouble(0.0); // a vector's magnitude in its own unit
        if (std::floor(x) == x && std::fabs(x) <= kExactIntegerLimit)
            return QVariant(qlonglong(x));
        return QVariant(x);
    }
    case Value::TypeString:
        return QtValue::toString(value);
    case Value::TypeDate:
        return QtValue::toDateTime(value);
    case Value::TypeBoolean:
        return QVariant(value.toBool(false));
    case Value::TypeMap:
    case Value::TypeList:
        // A list or map may hold itself: past the depth that clone and
        // compare also stop at, nothing more is converted.
        if (depth >= kest::kMaxNestingDepth)
            return QVariant();
        return value.isMap() ? mapToVariant(value, depth) : listToVariant(value, depth);
    case Value::TypeFunction:
        return QVariant::fromValue(QtValue(value));
    case Value::TypeNull:
        return QVariant::fromValue(nullptr);
    default: // errors and references have no Qt form
        return QVariant();
    }
}

} // namespace

void QtValue::registerMetaTypes()
{
    qRegisterMetaType<QtValue>("QtValue");
    qRegisterMetaType<QtValueList>("QtValueList");
}

Value QtValue::fromString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return Value::makeString(utf8.constData(), int(utf8.size()));
}

Value QtValue::fromByteArray(const QByteArray& bytes)
{
    return Value::makeString(bytes.constData(), int(bytes.size()));
}

Value QtValue::fromStdString(const std::string& bytes) { return Value::makeString(bytes.data(), int(bytes.size())); }

Value QtValue::fromStringList(const QStringList& list)
{
    Value l = Value::makeList(int(list.size()));
    for (const QString& s : list)
        l.append(fromString(s), true);
    return l;
}

Value QtValue::fromDateTime(const QDateTime& dateTime)
{
    qint64 ms = dateTime.isValid() ? dateTime.toMSecsSinceEpoch() : 0;
    if (ms < 0)
        ms = 0;
    return Value::makeDateUtc(uint64_t(ms / 1000), uint32_t(ms % 1000) * 1000000u);
}

Value QtValue::fromVariant(const QVariant& variant)
{
    if (variant.isNull())
        return Value();
    switch (variant.typeId()) {
    case QMetaType::Bool:
        return Value(variant.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
        return Value(int32_t(variant.toInt()));
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        // The unsigned number's bits in an int32 word: above 2^31 - 1 it
        // reads back negative.
        return Value(int32_t(variant.toUInt()));
    case QMetaType::Long: {
        // 32 bits where the format was made; a wider long is not cut down.
        const long i = variant.value<long>();
        if (i >= INT32_MIN && i <= INT32_MAX)
            return Value(int32_t(i));
        return fromLongLong(variant, qlonglong(i));
    }
    case QMetaType::ULong: {
        const unsigned long u = variant.value<unsigned long>();
        if (u <= UINT32_MAX)
            return Value(int32_t(uint32_t(u)));
        return fromULongLong(variant, qulonglong(u));
    }
    case QMetaType::LongLong:
        return fromLongLong(variant, variant.toLongLong());
    case QMetaType::ULongLong:
        return fromULongLong(variant, variant.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = variant.toDouble();
        if (std::isnan(d))
            return unrecognized(variant); // a NaN cannot be held as a plain double
        return Value::fromDouble(d);
    }
    case QMetaType::QString:
    case QMetaType::QChar:
    case QMetaType::QByteArray:
    case QMetaType::Char:
        return fromString(variant.toString());
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return fromDateTime(variant.toDateTime());
    case QMetaType::QVariantMap:
        return fromVariantMap(variant.toMap());
    case QMetaType::QVariantHash:
        return fromVariantHash(variant.toHash());
    case QMetaType::QVariantList:
        return fromVariantList(variant.toList());
    case QMetaType::QStringList:
        return fromStringList(variant.toStringList());
    default:
        break;
    }
    if (variant.metaType() == QMetaType::fromType<QtValue>())
        return variant.value<QtValue>().value();
    if (variant.typeId() < QMetaType::User)
        return unrecognized(variant);
    return fromUserType(variant);
}

QString QtValue::toString(const Value& value, const QString& fallback)
{
    if (!value.isString())
        return fallback;
    return QString::fromUtf8(value.chars(), value.size());
}

QByteArray QtValue::toByteArray(const Value& value, const QByteArray& fallback)
{
    if (!value.isString())
        return fallback;
    return QByteArray(value.chars(), value.size());
}

std::string QtValue::toStdString(const Value& value, const std::string& fallback)
{
    if (!value.isString())
        return fallback;
    return std::string(value.chars(), size_t(value.size()));
}

QStringList QtValue::toStringList(const Value& value)
{
    QStringList out;
    if (!value.isList())
        return out;
    const int n = value.size();
    out.reserve(n);
    for (int i = 1; i <= n; ++i)
        out.append(toString(value.at(i)));
    return out;
}

QDateTime QtValue::toDateTime(const Value& value, const QDateTime& fallback)
{
    unsigned year, month, day, hour, minute, second, nanoseconds;
    if (!value.dateParts(year, month, day, hour, minute, second, nanoseconds))
        return fallback;
    if (second == 60)
        second = 59;
    return QDateTime(QDate(int(year), int(month), int(day)),
                     QTime(int(hour), int(minute), int(second), int(nanoseconds / 1000000)), Qt::UTC);
}

QVariant QtValue::toVariant(const Value& value) { return toVariantAt(value, 0); }

QString QtValue::toDisplayString(const Value& value)
{
    kest::String_Stream out(1024);
    value.print(out);
    return QString::fromUtf8(out.text(), out.length());
}

QByteArray sanitizeName(const QByteArray& text, bool allowDot)
{
    QByteArray out = text.left(64);
    for (char& c : out) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          (allowDot && c == '.');
        if (!keep)
            c = '_';
    }
    return out;
}

QByteArray sanitizeName(const QString& text, bool allowDot) { return sanitizeName(text.toUtf8(), allowDot); }
