#include "tools/devcli/Arguments.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace devcli {

QString usage()
{
    return QStringLiteral(
        "usage: devcli --address ADDR [--hint N] [--factory] [--log-comms] [--json] [--params] [--poll] "
        "[--command TEXT]... [--meta NAME[=JSONARGS]]... [--set NAME=VALUE]... [--timeout S] [--abort-after S]");
}

bool parseLiteral(const QString& text, QVariant& out)
{
    // Wrapped in a list, so that a bare number or string reads too.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return false;
    out = document.array().first().toVariant();
    return true;
}

bool parseArguments(const QStringList& words, Arguments& out, QString& error)
{
    auto valueOf = [&words, &error](qsizetype& i, QString& value) {
        if (i + 1 >= words.size()) {
            error = words.at(i) + QStringLiteral(" needs a value");
            return false;
        }
        value = words.at(++i);
        return true;
    };
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        QString value;
        if (word == QLatin1String("--address")) {
            if (!valueOf(i, value))
                return false;
            out.address = value.trimmed();
        } else if (word == QLatin1String("--hint")) {
            if (!valueOf(i, value))
                return false;
            bool ok = false;
            out.hint = value.toUInt(&ok, 10);
            if (!ok) {
                error = QStringLiteral("--hint takes a number: ") + value;
                return false;
            }
        } else if (word == QLatin1String("--factory")) {
            out.factory = true;
        } else if (word == QLatin1String("--log-comms")) {
            out.logComms = true;
        } else if (word == QLatin1String("--json")) {
            out.json = true;
        } else if (word == QLatin1String("--params")) {
            out.params = true;
        } else if (word == QLatin1String("--poll")) {
            out.requests.append(Request{Request::Poll, QString(), {}});
        } else if (word == QLatin1String("--command")) {
            if (!valueOf(i, value))
                return false;
            out.requests.append(Request{Request::Command, value, {}});
        } else if (word == QLatin1String("--meta")) {
            if (!valueOf(i, value))
                return false;
            Request request{Request::Meta, value.section(QLatin1Char('='), 0, 0), {}};
            if (value.contains(QLatin1Char('='))) {
                QVariant literal;
                if (!parseLiteral(value.section(QLatin1Char('='), 1), literal)) {
                    error = QStringLiteral("--meta arguments are no JSON literal: ") + value;
                    return false;
                }
                // A list gives the arguments; anything else is the one argument.
                request.arguments =
                    literal.typeId() == QMetaType::QVariantList ? literal.toList() : QList<QVariant>{literal};
            }
            if (request.name.isEmpty()) {
                error = QStringLiteral("--meta needs a name");
                return false;
            }
            out.requests.append(request);
        } else if (word == QLatin1String("--set")) {
            if (!valueOf(i, value))
                return false;
            QVariant literal;
            const QString name = value.section(QLatin1Char('='), 0, 0);
            if (!value.contains(QLatin1Char('=')) || name.isEmpty() ||
                !parseLiteral(value.section(QLatin1Char('='), 1), literal)) {
                error = QStringLiteral("--set takes NAME=VALUE with a JSON literal: ") + value;
                return false;
            }
            out.requests.append(Request{Request::Set, name, {literal}});
        } else if (word == QLatin1String("--timeout")) {
            if (!valueOf(i, value))
                return false;
            bool ok = false;
            out.timeoutSeconds = value.toDouble(&ok);
            if (!ok || !std::isfinite(out.timeoutSeconds) || out.timeoutSeconds < 0 || out.timeoutSeconds > 86400) {
                error = QStringLiteral("--timeout takes seconds from 0 to 86400: ") + value;
                return false;
            }
        } else if (word == QLatin1String("--abort-after")) {
            if (!valueOf(i, value))
                return false;
            bool ok = false;
            out.abortAfterSeconds = value.toDouble(&ok);
            if (!ok || !std::isfinite(out.abortAfterSeconds) || out.abortAfterSeconds <= 0 ||
                out.abortAfterSeconds > 86400) {
                error = QStringLiteral("--abort-after takes seconds above 0 up to 86400: ") + value;
                return false;
            }
        } else {
            error = QStringLiteral("unknown argument: ") + word;
            return false;
        }
    }
    if (out.address.isEmpty()) {
        error = QStringLiteral("--address is required");
        return false;
    }
    return true;
}

} // namespace devcli
