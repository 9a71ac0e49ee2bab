// The telemetry header of the chip-scale clocks and the parameters built
// from it: one per column, plus those the device database adds with query
// and set commands of their own.

#include "device/ControlChars.h"
#include "device/DeviceServices.h"
#include "device/LogEntry.h"
#include "device/ParameterManager.h"
#include "device/families/NimbInterface.h"
#include "device/families/NimbParameter.h"
#include "qtvalue/QtValue.h"

#include <set>
#include <string>

namespace {

// Header and values requests are retried this often in all.
constexpr int kSetupTries = 3;
constexpr char kHeaderPrefix[] = "nimb.header.";
constexpr char kVirtualPrefix[] = "nimb.virtualHeader.";

kest::Value transactTries(NimbInterface& nimb, const QByteArray& command)
{
    kest::Value reply;
    for (int attempt = 0; attempt < kSetupTries; ++attempt) {
        reply = nimb.transact(command, {}, false);
        if (reply.isString())
            break;
    }
    return reply;
}

QStringList fieldsOf(const kest::Value& reply)
{
    return reply.isString() ? QtValue::toString(reply).split(QLatin1Char(',')) : QStringList();
}

// Each capture to the parameter it names (the empty name: the one the
// command belongs to); names no parameter has are skipped.
void applyCaptures(NimbInterface& nimb, const QString& ownHeader, const QStringList& names, const QStringList& texts)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        NimbParameter* target = nimb.parameterByHeader(names.at(i).isEmpty() ? ownHeader : names.at(i));
        if (target)
            nimb.applyParameterText(target, texts.at(i).toUtf8());
    }
}

} // namespace

bool NimbInterface::lookupEntry(const QString& name, kest::Value& out) const
{
    const TagDB::Tags tags = {
        {"dev", m_device.toStdString()},
        {"app", m_app.toStdString()},
        {"ver", m_version.toStdString()},
        {"factory", m_factoryMode ? "1" : "0"},
    };
    return lookupDeviceEntry(m_segment, name, tags, out);
}

void NimbInterface::setupTelemetry()
{
    m_headers = fieldsOf(transactTries(*this, m_factoryMode ? "{" : "6"));
    const QStringList values = fieldsOf(transactTries(*this, m_factoryMode ? "}" : "^"));
    const uint failed = LogAttributes::Error;
    if (values.size() != m_headers.size()) {
        if (m_headers.isEmpty())
            logMessage(QStringLiteral("Failed to query NIMB headers"), failed, LogVerbosity::Error);
        else if (!values.isEmpty())
            logMessage(QStringLiteral("NIMB headers/values mismatch"), failed, LogVerbosity::Error);
        else
            logMessage(QStringLiteral("Failed to query NIMB telemetry"), failed, LogVerbosity::Error);
        return;
    }
    if (m_headers.isEmpty()) {
        logMessage(QStringLiteral("Failed to query NIMB headers"), failed, LogVerbosity::Error);
        return;
    }
    m_lastTelemetry = now();
    for (int column = 0; column < m_headers.size(); ++column)
        defineHeaderParameter(m_headers.at(column), values.at(column), column);
    std::set<std::string> names; // ascending byte order
    DeviceServices::current().tagDB().keys(m_segment.toStdString(), std::string(kVirtualPrefix) + "*", names);
    for (const std::string& name : names)
        defineHeaderParameter(QString::fromStdString(name.substr(sizeof(kVirtualPrefix) - 1)), QString(), -1);
}

void NimbInterface::defineHeaderParameter(const QString& header, const QString& valueText, int column)
{
    kest::Value descriptor;
    const QString entry = QLatin1String(column >= 0 ? kHeaderPrefix : kVirtualPrefix) + header;
    const bool found = lookupEntry(entry, descriptor) && descriptor.type() == kest::Value::TypeMap;
    NimbParameter* parameter = nullptr;
    if (!found) {
        if (column < 0)
            return;
        parameter = new NimbParameter(this, header, column, valueText);
    } else {
        NimbParameter* base = parameterByHeader(QStringLiteral("PpsBaseWidth"));
        if (header == QLatin1String("PpsWidth") && base) {
            // The width counts in units of the base width, read afresh.
            const kest::Value reply = transact(base->queryCommand, {}, false);
            QStringList names;
            QStringList texts;
            if (reply.isString() &&
                matchReply(QtValue::toString(reply), QString::fromUtf8(base->queryPattern), names, texts)) {
                qsizetype first = 0;
                while (first < names.size() && !names.at(first).isEmpty() &&
                       names.at(first) != QLatin1String("PpsBaseWidth"))
                    ++first;
                if (first < names.size()) {
                    applyParameterText(base, texts.at(first).toUtf8());
                    descriptor = descriptor.clone();
                    descriptor.set(kest::Value::fromStatic("archetype"), base->definition.value, false);
                }
            }
        }
        parameter = new NimbParameter(this, header, descriptor);
        parameter->column = column;
        kest::Value first;
        if (!valueText.isEmpty() && parameter->parseValue(valueText.toUtf8(), first))
            parameter->definition.value = first;
    }
    if (NimbParameter* old = m_byHeader.take(header)) {
        m_byName.remove(QString::fromUtf8(old->definition.name));
        delete old;
    }
    const QString name = QString::fromUtf8(parameter->definition.name);
    m_byHeader.insert(header, parameter);
    m_byName.insert(name, parameter);
    if (parameterManager())
        parameterManager()->defineParameter(name, parameter->definition);
}

NimbParameter* NimbInterface::parameterByHeader(const QString& header) const { return m_byHeader.value(header); }

kest::Value NimbInterface::headerValue(const QString& header) const
{
    const NimbParameter* parameter = parameterByHeader(header);
    return parameter ? parameter->definition.value : kest::Value();
}

bool NimbInterface::applyParameterText(NimbParameter* parameter, const QByteArray& text)
{
    kest::Value value;
    if (!parameter->parseValue(text, value))
        return false;
    parameter->definition.value = value;
    return parameterManager() && parameterManager()->setValue(QString::fromUtf8(parameter->definition.name), value);
}

void NimbInterface::queryParameter(NimbParameter* parameter)
{
    if (parameter->queryCommand.isEmpty())
        return;
    const kest::Value reply = transact(expandTemplate(parameter->queryCommand, QByteArray()), {}, false);
    QStringList names;
    QStringList texts;
    if (!reply.isString() ||
        !matchReply(QtValue::toString(reply), QString::fromUtf8(parameter->queryPattern), names, texts))
        return;
    applyCaptures(*this, parameter->header, names, texts);
}

kest::Value NimbInterface::setValue(const QString& name, const kest::Value& value)
{
    syncLogComms();
    NimbParameter* parameter = m_byName.value(name);
    if (!parameter || parameter->definition.isPrivate)
        return kest::Value();
    const kest::Value old = parameter->definition.value.clone();
    QByteArray text;
    if (parameter->setCommand.isEmpty() || parameter->definition.readonly || !parameter->formatValue(value, text))
        return old;
    const QByteArray command = expandTemplate(parameter->setCommand, text);
    // One write is one request: a value that would end the line early, add
    // a request or fake a checksum is refused before anything is sent.
    const kest::Value reply = text.contains('*') || !isValidCommandText(command, false)
                                  ? kest::Value::makeError(1, "Invalid command")
                                  : transact(command, {}, true);
    if (reply.isError()) {
        const QByteArray shown = escapeControlChars(QtValue::toDisplayString(reply).toUtf8());
        qWarning("NIMB command '%s' failed => %s", escapeControlChars(command).constData(), shown.constData());
        return old;
    }
    QStringList names;
    QStringList texts;
    const QByteArray replyText = QtValue::toByteArray(reply);
    if (!matchReply(QString::fromUtf8(replyText), QString::fromUtf8(parameter->setPattern), names, texts)) {
        qWarning("NIMB command '%s' failed => Response '%s' did not match '%s'",
                 escapeControlChars(command).constData(), escapeControlChars(replyText).constData(),
                 parameter->setPattern.constData());
        return old;
    }
    applyCaptures(*this, parameter->header, names, texts);
    if (parameterManager())
        parameterManager()->publishChanged(now());
    return parameter->definition.value.clone();
}
