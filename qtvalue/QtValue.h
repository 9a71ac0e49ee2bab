#pragma once
// QtValue: a kest::Value as a Qt meta type, and the conversions between
// values and the Qt types the program uses. Values cross threads inside
// queued signals as QtValue copies (the reference counts are atomic), reach
// QML as variants, and come back from QML and settings as variants. Text
// crosses the bridge as UTF-8: a string value's bytes are UTF-8.
//
// Conversions to Qt types give the caller's fallback for a value of another
// kind; conversions from Qt types give null for what they cannot convert
// (fromVariant logs a warning then). Nothing throws.

#include "core/value/Value.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string>

class QtValue
{
public:
    QtValue() = default;
    // Implicit: a QtValue is nothing but the value it carries.
    QtValue(const kest::Value& value) : m_value(value) {}

    const kest::Value& value() const { return m_value; }

    // Registers "QtValue" and its list type "QtValueList" with Qt's meta-type
    // system; start-up calls it once (calling it again does no harm).
    static void registerMetaTypes();

    // ---- into values ----
    static kest::Value fromString(const QString& text);
    static kest::Value fromByteArray(const QByteArray& bytes);
    static kest::Value fromStdString(const std::string& bytes);
    static kest::Value fromStringList(const QStringList& list);
    // The date of the instant's whole milliseconds since 1970 (UTC); an
    // instant before 1970, or an invalid date-time, gives 1970-01-01.
    static kest::Value fromDateTime(const QDateTime& dateTime);
    // Null for a variant of a type without a conversion (and for a NaN),
    // with the warning "Failed to cast unrecognized QVariant<type> to Value".
    static kest::Value fromVariant(const QVariant& variant);

    // ---- out of values ----
    static QString toString(const kest::Value& value, const QString& fallback = QString());
    static QByteArray toByteArray(const kest::Value& value, const QByteArray& fallback = QByteArray());
    static std::string toStdString(const kest::Value& value, const std::string& fallback = std::string());
    // A list's items through toString (an item of another kind gives an
    // empty text); an empty list for any other kind.
    static QStringList toStringList(const kest::Value& value);
    // A date as a UTC date-time of whole milliseconds; a leap second shows
    // as second 59, which Qt can hold.
    static QDateTime toDateTime(const kest::Value& value, const QDateTime& fallback = QDateTime());
    // Numbers and vectors as a 64-bit integer when integral and exactly
    // representable (|x| <= 2^53), else as a double; strings, dates,
    // booleans, maps and lists as their Qt counterparts; functions wrapped as
    // a QtValue; null as a null-pointer variant; errors and references as an
    // invalid variant.
    static QVariant toVariant(const kest::Value& value);
    // The display text (kest::Value::print) decoded as UTF-8.
    static QString toDisplayString(const kest::Value& value);

private:
    kest::Value m_value;
};

using QtValueList = QList<QtValue>;

// An identifier made of the first 64 bytes of the text (UTF-8 for a
// QString): every byte that is not an ASCII letter, digit or "_" (or ".",
// with allowDot) becomes "_". Parameter names and the dotted parts of
// settings keys are made with it.
QByteArray sanitizeName(const QByteArray& text, bool allowDot);
QByteArray sanitizeName(const QString& text, bool allowDot);

Q_DECLARE_METATYPE(QtValue)
