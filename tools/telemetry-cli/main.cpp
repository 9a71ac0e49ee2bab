// telemetry-cli: telemetry files from the command line, through the
// program's own readers and writers.
//
//   telemetry-cli info FILE [--json]   a summary of the file
//   telemetry-cli convert IN OUT       read IN, write OUT in the format of its suffix
//   telemetry-cli points FILE NAME     the points of one series, x and y per line

#include "platform/NumberFormat.h"
#include "qtvalue/QtValue.h"
#include "session/Telemetry.h"
#include "session/TelemetryReader.h"
#include "session/TelemetrySeries.h"
#include "session/TelemetryWriter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <memory>

namespace {

int usage()
{
    std::fputs("usage: telemetry-cli info FILE [--json]\n"
               "       telemetry-cli convert IN OUT\n"
               "       telemetry-cli points FILE NAME\n",
               stderr);
    return 2;
}

int failed(int status)
{
    const char* text = kest::errorText(status);
    std::fprintf(stderr, "%s\n", text != nullptr ? text : "Unknown error");
    return 1;
}

// A file the reader refused: its reason, which may say more than the status.
int refused(const TelemetryReader& reader)
{
    const QString text = reader.errorText();
    std::fprintf(stderr, "%s\n", text.isEmpty() ? "Unknown error" : qUtf8Printable(text));
    return 1;
}

QJsonArray point(const QPointF& p) { return QJsonArray{p.x(), p.y()}; }

QJsonObject summary(const Telemetry& telemetry, const QList<LogEntry>& log)
{
    QJsonObject device;
    const kest::Value record = telemetry.deviceInfo();
    const kest::Value keys = record.keys();
    for (int i = 1; i <= keys.size(); ++i)
        device[QtValue::toString(keys.at(i))] = QJsonValue::fromVariant(QtValue::toVariant(record.get(keys.at(i))));
    QJsonArray series;
    for (int id : telemetry.seriesIds()) {
        const TelemetrySeries& s = *telemetry.findSeries(id);
        QJsonObject o{{"id", id},
                      {"name", s.name()},
                      {"type", s.valueType()},
                      {"units", s.displayUnitsText()},
                      {"format", s.displayFormat()},
                      {"count", int(s.points().size())}};
        if (!s.points().isEmpty()) {
            o["first"] = point(s.points().first());
            o["last"] = point(s.points().last());
        }
        series.append(o);
    }
    return QJsonObject{{"company", telemetry.organization()},
                       {"start_ms", double(telemetry.startTime().toMSecsSinceEpoch())},
                       {"device", device},
                       {"log_entries", int(log.size())},
                       {"series", series}};
}

void printText(const QJsonObject& s)
{
    std::printf("company: %s\n", qUtf8Printable(s["company"].toString()));
    std::printf("start_ms: %.0f\n", s["start_ms"].toDouble());
    const QJsonObject device = s["device"].toObject();
    for (auto it = device.begin(); it != device.end(); ++it)
        std::printf("device %s: %s\n", qUtf8Printable(it.key()), qUtf8Printable(it.value().toVariant().toString()));
    std::printf("log_entries: %d\n", s["log_entries"].toInt());
    for (const QJsonValue& v : s["series"].toArray()) {
        const QJsonObject o = v.toObject();
        std::printf("series %d '%s' type %d units '%s' format '%s' count %d", o["id"].toInt(),
                    qUtf8Printable(o["name"].toString()), o["type"].toInt(), qUtf8Printable(o["units"].toString()),
                    qUtf8Printable(o["format"].toString()), o["count"].toInt());
        if (o.contains("first"))
            std::printf(" first %.17g %.17g last %.17g %.17g", o["first"][0].toDouble(), o["first"][1].toDouble(),
                        o["last"][0].toDouble(), o["last"][1].toDouble());
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    platform::useCNumberFormat();
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.at(0);
    if (command == QLatin1String("info") && (args.size() == 2 || (args.size() == 3 && args[2] == "--json"))) {
        TelemetryReader reader;
        if (reader.read(args[1]) != 0)
            return refused(reader);
        std::unique_ptr<Telemetry> telemetry(reader.takeTelemetry());
        QList<LogEntry> log;
        reader.takeLog(log);
        const QJsonObject s = summary(*telemetry, log);
        if (args.size() == 3)
            std::printf("%s\n", QJsonDocument(s).toJson(QJsonDocument::Compact).constData());
        else
            printText(s);
        return 0;
    }
    if (command == QLatin1String("convert") && args.size() == 3) {
        int kind = 0;
        if (!TelemetryWriter::kindForSuffix(QFileInfo(args[2]).suffix(), kind))
            return failed(kest::StatusUnsupported);
        TelemetryReader reader;
        if (reader.read(args[1]) != 0)
            return refused(reader);
        std::unique_ptr<Telemetry> telemetry(reader.takeTelemetry());
        QList<LogEntry> log;
        reader.takeLog(log);
        TelemetryWriter writer;
        if (const int status = writer.write(args[2], telemetry.get(), log, kind); status != 0)
            return failed(status);
        return 0;
    }
    if (command == QLatin1String("points") && args.size() == 3) {
        TelemetryReader reader;
        if (reader.read(args[1]) != 0)
            return refused(reader);
        std::unique_ptr<Telemetry> telemetry(reader.takeTelemetry());
        const TelemetrySeries* series = telemetry->findSeriesByName(args[2]);
        if (series == nullptr)
            return failed(kest::StatusNotFound);
        for (const QPointF& p : series->points())
            std::printf("%.17g\t%.17g\n", p.x(), p.y());
        return 0;
    }
    return usage();
}
