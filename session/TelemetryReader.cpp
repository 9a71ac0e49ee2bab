#include "session/TelemetryReader.h"

#include "session/Telemetry.h"
#include "session/TelemetryFileOTDB.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cmath>

TelemetryReader::~TelemetryReader() { delete m_telemetry; }

bool TelemetryReader::isTelemetryFile(const QString& path)
{
    static const QString suffixes[] = {QStringLiteral("csv"), QStringLiteral("qxd"), QStringLiteral("phd"),
                                       QStringLiteral("otd"), QStringLiteral("otdb")};
    const QString suffix = QFileInfo(path).suffix();
    for (const QString& s : suffixes) {
        if (suffix.compare(s, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

kest::Status TelemetryReader::read(const QString& path)
{
    if (m_progress != 0) {
        m_progress = 0;
        emit progressChanged(0);
    }
    m_status = kest::StatusOk;
    delete m_telemetry;
    m_telemetry = new Telemetry();
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        m_status = kest::StatusFileNotFound;
    } else {
        m_telemetry->setPath(path);
        m_telemetry->setOrganization(QCoreApplication::organizationName() + QStringLiteral(" (imported)"));
        if (path.endsWith(QLatin1String(".otdb"), Qt::CaseInsensitive))
            m_status = ReaderOTDB::readFile(*this, file);
        else
            m_status = kest::StatusInvalidFileFormat; // no reader for this format here
        file.close();
    }
    if (m_status != kest::StatusOk) {
        qCritical("Telemetry: Failed to load %s", path.toUtf8().constData());
        delete m_telemetry;
        m_telemetry = nullptr;
    }
    return m_status;
}

Telemetry* TelemetryReader::takeTelemetry()
{
    Telemetry* telemetry = m_telemetry;
    m_telemetry = nullptr;
    return telemetry;
}

void TelemetryReader::takeLog(QList<LogEntry>& out)
{
    out = std::move(m_log);
    m_log.clear();
}

void TelemetryReader::setProgress(double p)
{
    if (!(p > 0))
        p = 0;
    else if (p > 1)
        p = 1;
    if (p == m_progress)
        return;
    m_progress = p;
    emit progressChanged(p);
}

void TelemetryReader::setStartTime(const QDateTime& time)
{
    const qint64 mark = m_telemetry->m_startTime.msecsTo(m_telemetry->m_sampleMark);
    const QSignalBlocker quiet(m_telemetry);
    m_telemetry->setStartTime(time);
    m_telemetry->m_sampleMark = time.addMSecs(mark);
}

void TelemetryReader::setOrganization(const QString& text)
{
    if (!text.isEmpty())
        m_telemetry->setOrganization(text);
}

void TelemetryReader::setAddress(const QString& text) { m_telemetry->setAddress(text); }

void TelemetryReader::setDeviceInfo(const kest::Value& record) { m_telemetry->m_deviceInfo = record.clone(); }

void TelemetryReader::setNotes(const QString& text)
{
    const QSignalBlocker quiet(m_telemetry);
    m_telemetry->setNotes(text);
}

void TelemetryReader::appendLogEntry(const LogEntry& entry) { m_log.append(entry); }

int TelemetryReader::addSeriesParameter(int parameterId, int seriesId, const QByteArray& name, int valueType,
                                        const kest::Unit& nativeUnits, const kest::Unit& displayUnits,
                                        const QString& displayFormat, const QList<QPointF>& points)
{
    double scale = 1;
    if (!nativeUnits.isEmpty() && kest::Unit::isCompatible(nativeUnits, displayUnits))
        scale = unitScale(nativeUnits, displayUnits);
    QString format = displayFormat;
    if (format.isEmpty()) {
        if (valueType == 1)
            format = QStringLiteral("%b");
        else if (valueType == 3 || valueType == 4)
            format = QStringLiteral("%g.7") + unitText(displayUnits);
        else if (valueType == 6)
            format = QStringLiteral("%s");
    }
    const int id = m_telemetry->addParameter(parameterId, name, valueType, true, scale, displayUnits, format);
    if (id == 0)
        return 0;
    const int series = m_telemetry->addSeries(id, seriesId, nativeUnits, points);
    if (series == 0)
        return 0;
    extendCaptureLength(*m_telemetry->findSeries(series));
    return id;
}

void TelemetryReader::extendCaptureLength(const TelemetrySeries& series)
{
    if (series.points().isEmpty())
        return;
    const double x = series.maxX();
    const qint64 length = std::max<qint64>(0, m_telemetry->m_startTime.msecsTo(m_telemetry->m_sampleMark) / 1000);
    if (x > double(length))
        m_telemetry->m_sampleMark = m_telemetry->m_startTime.toLocalTime().addSecs(qint64(std::trunc(x)));
}

void TelemetryReader::updateCaptureLength()
{
    m_telemetry->m_sampleMark = m_telemetry->m_startTime;
    for (int id : m_telemetry->parameterIds()) {
        const TelemetryParameter* parameter = m_telemetry->findParameter(id);
        if (const TelemetrySeries* series = m_telemetry->findSeries(parameter->seriesId()))
            extendCaptureLength(*series);
    }
}

QList<QPointF> increasingPoints(const QList<QPointF>& points, int& dropped)
{
    QList<QPointF> kept;
    kept.reserve(points.size());
    dropped = 0;
    for (const QPointF& p : points) {
        if (std::isnan(p.x()) || (!kept.isEmpty() && !(p.x() > kept.last().x()))) {
            ++dropped;
            continue;
        }
        kept.append(p);
    }
    return kept;
}
