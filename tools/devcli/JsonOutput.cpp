#include "tools/devcli/JsonOutput.h"

#include "core/units/Unit.h"
#include "core/value/Status.h"
#include "qtvalue/QtValue.h"

#include <QJsonArray>

namespace devcli {

QString unitText(const kest::Value& value)
{
    if (!value.isVector())
        return QString();
    char text[kest::Unit::MaxText + 1];
    const int length = value.vectorUnit().format(text);
    QString units = QString::fromLatin1(text, length);
    if (units.startsWith(QLatin1Char('[')) && units.endsWith(QLatin1Char(']')))
        units = units.mid(1, units.size() - 2);
    return units;
}

QJsonValue toJson(const kest::Value& value)
{
    switch (value.type()) {
    case kest::Value::TypeNull:
        return QJsonValue(QJsonValue::Null);
    case kest::Value::TypeBoolean:
        return value.toBool(false);
    case kest::Value::TypeNumber:
        return value.number();
    case kest::Value::TypeVector:
        return QJsonObject{{QStringLiteral("value"), value.vectorMagnitude()},
                           {QStringLiteral("units"), unitText(value)}};
    case kest::Value::TypeString:
        return QString::fromUtf8(value.chars(), value.size());
    case kest::Value::TypeList: {
        QJsonArray items;
        for (int position = 1; position <= value.size(); ++position)
            items.append(toJson(value.at(position)));
        return items;
    }
    case kest::Value::TypeMap: {
        QJsonObject object;
        const kest::Value keys = value.keys();
        for (int position = 1; position <= keys.size(); ++position) {
            const kest::Value key = keys.at(position);
            object.insert(QtValue::toString(key, QtValue::toDisplayString(key)), toJson(value.get(key)));
        }
        return object;
    }
    case kest::Value::TypeError: {
        QString text = QString::fromUtf8(value.errorMessage(), value.errorMessageLength());
        if (text.isEmpty() && kest::errorText(value.errorCode()) != nullptr)
            text = QString::fromUtf8(kest::errorText(value.errorCode()));
        return QJsonObject{{QStringLiteral("error"), value.errorCode()}, {QStringLiteral("text"), text}};
    }
    default:
        return QtValue::toDisplayString(value);
    }
}

QJsonObject parameterJson(const ParameterDefinition& definition)
{
    const kest::Value& units = definition.displayUnits.isVector() ? definition.displayUnits : definition.archetype;
    return QJsonObject{
        {QStringLiteral("name"), QString::fromUtf8(definition.name)},
        {QStringLiteral("units"), unitText(units)},
        {QStringLiteral("format"), definition.format},
        {QStringLiteral("readOnly"), definition.readonly},
        {QStringLiteral("timeSeries"), definition.timeSeries},
    };
}

} // namespace devcli
