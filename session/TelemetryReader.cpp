/*
 * Loads one telemetry file into a new Telemetry, using the format reader chosen by the path's
 * ending. The format readers fill the telemetry through the setters here and report progress. On
 * failure the telemetry is deleted, and the error text comes from the reader's refusal when it
 * gave one, otherwise from the status. takeTelemetry and takeLog hand the results over to the
 * caller. The sample mark is kept at the start time plus the largest x of any series.
 */
#include "session/TelemetryReader.h"

#include "core/value/Status.h"
#include "platform/RegularFile.h"
#include "session/ClampedTime.h"
#include "session/Telemetry.h"
#include "session/TelemetryFileCSV.h"
#include "session/TelemetryFileOTD.h"
#include "session/TelemetryFileOTDB.h"
#include "session/TelemetryFilePHD.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>

#include <cmath>

namespace {

struct FormatEntry {
    QString ending; // the dot and the suffix, compared without case
    TelemetryReader::FormatReader reader;
};

// The readers in the order they are tried, ".otdb" before ".otd". A format
// without a reader is taken as an unknown one. Read and changed only on the
// thread that reads files, or before any read starts.
QList<FormatEntry>& formats()
{
    // ".csv" and ".qxd" share one reader.
    static QList<FormatEntry> table = {
        {QStringLiteral(".csv"), &ReaderCSV::readFile},   {QStringLiteral(".qxd"), &ReaderCSV::readFile},
        {QStringLiteral(".otdb"), &ReaderOTDB::readFile}, {QStringLiteral(".otd"), &ReaderOTD::readFile},
        {QStringLiteral(".phd"), &ReaderPHD::readFile},
    };
    return table;
}

} // namespace

TelemetryReader::TelemetryReader() = default;

// The suffix is given without its dot and compared without case, so "OTDB" matches ".otdb". The
// old reader is returned. A suffix not in the table changes nothing and returns an empty reader.
TelemetryReader::FormatReader TelemetryReader::setFormatReader(const QString& suffix, FormatReader reader)
{
    for (FormatEntry& format : formats()) {
        if (format.ending.mid(1).compare(suffix, Qt::CaseInsensitive) == 0) {
            std::swap(format.reader, reader);
            return reader;
        }
    }
    return {};
}

TelemetryReader::~TelemetryReader() { delete m_telemetry; }

// Only the text after the last dot counts: "a.tar.otdb" gives "otdb". The list is fixed and does
// not consult formats().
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
    if (m_progress != 0.0) {
        m_progress = 0.0;
        emit progressChanged(0.0);
    }
    kest::Status status = kest::StatusOk;
    // A telemetry not taken by takeTelemetry is deleted here.
    delete m_telemetry;
    m_telemetry = new Telemetry();
    m_errorText.clear();
    m_refusal.clear();
    m_omissions.clear();
    m_path = path;

    QFile file(path);
    switch (platform::openRegularFile(file)) {
    // Missing and failed opens set no refusal, so the error text comes from the status.
    case platform::RegularFileOpen::Missing:
    case platform::RegularFileOpen::Failed:
        status = kest::StatusFileNotFound;
        break;
    case platform::RegularFileOpen::NotRegular:
        status = refuse(kest::StatusFileNotFound, platform::notRegularText());
        break;
    case platform::RegularFileOpen::Opened: {
        m_telemetry->setPath(path);
        // This organization stays when the file gives none, because setOrganization ignores empty
        // text.
        m_telemetry->setOrganization(QCoreApplication::organizationName() + QStringLiteral(" (imported)"));
        FormatReader reader;
        for (const FormatEntry& format : std::as_const(formats())) {
            // An unknown ending leaves the reader empty, which gives StatusInvalidFileFormat
            // below.
            if (path.endsWith(format.ending, Qt::CaseInsensitive)) {
                reader = format.reader;
                break;
            }
        }
        // The reader gets the opened file; the OTDB reader closes it and opens the file again by
        // its path.
        status = reader ? kest::Status(reader(*this, file)) : kest::StatusInvalidFileFormat;
        file.close();
        break;
    }
    }

    // Omissions are cleared along with the telemetry, so a failed read reports none.
    if (status != kest::StatusOk) {
        qCritical("Telemetry: Failed to load %s", path.toUtf8().constData());
        delete m_telemetry;
        m_telemetry = nullptr;
        m_omissions.clear();
        m_errorText = m_refusal.isEmpty() ? QString::fromUtf8(kest::errorText(status)) : m_refusal;
    }
    m_status = status;
    return status;
}

kest::Status TelemetryReader::refuse(kest::Status status, const QString& why)
{
    m_refusal = why;
    return status;
}

void TelemetryReader::noteOmission(const QString& what) { m_omissions.append(what); }

Telemetry* TelemetryReader::takeTelemetry()
{
    Telemetry* telemetry = m_telemetry;
    m_telemetry = nullptr;
    return telemetry;
}

void TelemetryReader::takeLog(LogEntryVector& out)
{
    out = std::move(m_log);
    m_log.clear();
}

// Clamped to 0..1: 1.3 gives 1 and -0.2 gives 0.
void TelemetryReader::setProgress(double p)
{
    // Written so that not-a-number also lands on 0.
    p = p > 0.0 ? std::min(p, 1.0) : 0.0;
    if (p == m_progress)
        return;
    m_progress = p;
    emit progressChanged(p);
}

void TelemetryReader::setStartTime(const QDateTime& time)
{
    if (!m_telemetry)
        return;
    // Keeps the captured length when the start moves. With start 10:00 and mark 10:05, a new start
    // of 12:00 puts the mark at 12:05. Signals of the telemetry are blocked during both sets.
    const qint64 length = m_telemetry->startTime().msecsTo(m_telemetry->sampleMark());
    const QSignalBlocker quiet(m_telemetry);
    m_telemetry->setStartTime(time);
    m_telemetry->setSampleMark(time.addMSecs(length));
}

void TelemetryReader::setOrganization(const QString& text)
{
    if (m_telemetry && !text.isEmpty())
        m_telemetry->setOrganization(text);
}

void TelemetryReader::setAddress(const QString& text)
{
    if (m_telemetry)
        m_telemetry->setAddress(text);
}

void TelemetryReader::setDeviceInfo(const kest::Value& record)
{
    if (m_telemetry)
        m_telemetry->setDeviceInfo(record);
}

void TelemetryReader::setNotes(const QString& text)
{
    if (!m_telemetry)
        return;
    const QSignalBlocker quiet(m_telemetry);
    m_telemetry->setNotes(text);
}

void TelemetryReader::appendLogEntry(const LogEntry& entry) { m_log.append(entry); }

// Returns the new parameter id, or 0 when there is no telemetry or adding the parameter or its
// series fails. Parameters read from a file are always readonly.
int TelemetryReader::addSeriesParameter(int parameterId, int seriesId, const QByteArray& name, int valueType,
                                        const kest::Unit& nativeUnits, const kest::Unit& displayUnits,
                                        const QString& displayFormat, const QList<QPointF>& points)
{
    if (!m_telemetry)
        return 0;
    const double scale = unitScale(nativeUnits, displayUnits);
    // An empty format falls back to the default for the value type and display unit.
    const QString format = displayFormat.isEmpty() ? defaultDisplayFormat(valueType, displayUnits) : displayFormat;
    const int id = m_telemetry->addParameter(parameterId, name, valueType, true, scale, displayUnits, format);
    if (id == 0)
        return 0;
    const int series = m_telemetry->addSeries(id, seriesId, nativeUnits, points);
    if (series == 0)
        return 0;
    extendCaptureLength(series);
    return id;
}

void TelemetryReader::extendCaptureLength(int seriesId)
{
    const TelemetrySeries* series = m_telemetry->findSeries(seriesId);
    if (series == nullptr)
        return;
    const double x = series->maxX();
    const QDateTime start = m_telemetry->startTime();
    // The current length in whole seconds, never below 0. If the mark is 2.5 s after the start the
    // length is 2, so a series whose maxX is 2.3 moves the mark out to its end.
    const qint64 length = std::max<qint64>(0, start.msecsTo(m_telemetry->sampleMark()) / 1000);
    if (x > double(length))
        m_telemetry->setSampleMark(start.toLocalTime().addSecs(fileSecondsAsSeconds(x)));
}

void TelemetryReader::updateCaptureLength()
{
    if (!m_telemetry)
        return;
    // The mark is reset to the start and then extended over every parameter's series. Afterwards
    // it follows the largest x; parameters with series id 0 are skipped.
    m_telemetry->setSampleMark(m_telemetry->startTime());
    for (int id : m_telemetry->parameterIds()) {
        if (const TelemetryParameter* parameter = m_telemetry->findParameter(id); parameter && parameter->seriesId())
            extendCaptureLength(parameter->seriesId());
    }
}
