#include "session/TelemetryWriter.h"

#include "session/Telemetry.h"
#include "session/TelemetryDatabase.h"
#include "session/TelemetryFileCSV.h"
#include "session/TelemetryFileDriftscope.h"
#include "session/TelemetryFileOTD.h"
#include "session/TelemetryFileOTDB.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cmath>

bool TelemetryWriter::kindForSuffix(const QString& suffix, int& kind)
{
    static const struct {
        const char* suffix;
        int kind;
    } kinds[] = {{"otd", KindDataFile}, {"otdb", KindDatabase}, {"csv", KindCsv}, {"qxd", KindCsv}, {"txt", KindText}};
    for (const auto& k : kinds) {
        if (suffix.compare(QLatin1String(k.suffix), Qt::CaseInsensitive) == 0) {
            kind = k.kind;
            return true;
        }
    }
    return false;
}

void TelemetryWriter::setProgress(double p)
{
    if (std::isnan(p) || p < 0)
        p = 0;
    else if (p > 1)
        p = 1;
    if (p == m_progress)
        return;
    m_progress = p;
    emit progressChanged(p);
}

void TelemetryWriter::resetProgress()
{
    if (m_progress != 0) {
        m_progress = 0;
        emit progressChanged(0);
    }
}

kest::Status TelemetryWriter::write(const QString& path, Telemetry* telemetry, const QList<LogEntry>& log, int kind)
{
    resetProgress();
    m_telemetry = telemetry;
    m_log = log;
    const QFileInfo target(path);
    const bool existed = target.exists();
    kest::Status result = kest::StatusOk;
    if (!QDir().mkpath(target.absolutePath())) {
        result = kest::StatusDirectoryNotFound;
    } else if (TelemetryDatabase::isHeldForWriting(path)) {
        // A session's live journal: replacing it would cut the journal off.
        result = kest::StatusReadonlyParameter;
    } else {
        switch (kind) {
        case KindDatabase:
            result = WriterOTDB::writeFile(*this, target.absoluteFilePath());
            break;
        case KindDataFile:
            result = WriterOTD::writeFile(*this, target.absoluteFilePath());
            break;
        case KindCsv:
            result = WriterCSV::writeFile(*this, target.absoluteFilePath());
            break;
        case KindText:
            result = WriterDriftscope::writeFile(*this, target.absoluteFilePath());
            break;
        default:
            result = kest::StatusUnsupported;
            break;
        }
        // The writers replace the target only with a finished file; should
        // one leave a partial file where none was, it goes.
        if (result != kest::StatusOk && !existed) {
            QFile::remove(target.absoluteFilePath());
            QFile::remove(target.absoluteFilePath() + QStringLiteral("-journal"));
        }
    }
    if (result != kest::StatusOk)
        qCritical("Telemetry: Failed to write %s", path.toUtf8().constData());
    m_telemetry = nullptr;
    m_log.clear();
    return result;
}

void TelemetryWriter::renderCsv(QObject* telemetry, QByteArray* out)
{
    resetProgress();
    if (out == nullptr)
        return;
    out->clear();
    m_telemetry = qobject_cast<Telemetry*>(telemetry);
    if (m_telemetry != nullptr) {
        QTextStream stream(out, QIODevice::WriteOnly);
        WriterCSV::writeBody(*this, stream);
    }
    m_telemetry = nullptr;
}
