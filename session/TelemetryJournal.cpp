/*
 * Follows whichever telemetry the session holds. Each telemetryChanged connects to the new
 * telemetry and to each of its series, and the slots turn their notifications into signals that
 * carry the new values. Every slot first checks that the sender is the telemetry followed now, or
 * a series whose parent it is. Late signals from a replaced telemetry are therefore dropped.
 * onTelemetryDestroyed clears the pointer, so no slot reaches a deleted telemetry.
 */
#include "session/TelemetryJournal.h"

#include "session/Session.h"
#include "session/Telemetry.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"

TelemetryJournal::TelemetryJournal(Session* session) : QObject(session), m_session(session)
{
    // The journal is a child of the session, so it goes when the session does.
    connect(session, &Session::telemetryChanged, this, &TelemetryJournal::onSessionTelemetryChanged);
}

void TelemetryJournal::onSessionTelemetryChanged()
{
    // Null leaves nothing followed; the sender checks in every slot then fail, and the slots do
    // nothing.
    m_telemetry = m_session->telemetry();
    if (m_telemetry == nullptr)
        return;
    // The session deletes the telemetry it replaces, which cuts the
    // connections to it.
    connect(m_telemetry, &QObject::destroyed, this, &TelemetryJournal::onTelemetryDestroyed);
    connect(m_telemetry, &Telemetry::deviceInfoChanged, this, &TelemetryJournal::deviceInfoChanged);
    connect(m_telemetry, &Telemetry::notesChanged, this, &TelemetryJournal::onTelemetryNotesChanged);
    // After every parameter has sampled, also those linked after this
    // connection was made, so the points reported are the ones just taken.
    connect(m_telemetry, &Telemetry::samplesTaken, this, &TelemetryJournal::onTelemetrySamplesTaken);
    connect(m_telemetry, &Telemetry::seriesAdded, this, &TelemetryJournal::onTelemetrySeriesAdded);
    connect(m_telemetry, &Telemetry::startTimeChanged, this, &TelemetryJournal::onTelemetryStartTimeChanged);
    // Series present when the telemetry is installed are followed here; series added later are
    // followed in onTelemetrySeriesAdded.
    for (const int id : m_telemetry->seriesIds())
        followSeries(m_telemetry->findSeries(id));
}

void TelemetryJournal::followSeries(TelemetrySeries* series)
{
    connect(series, &TelemetrySeries::axisTitleXChanged, this, &TelemetryJournal::onTelemetrySeriesAxisTitleXChanged);
    connect(series, &TelemetrySeries::axisTitleYChanged, this, &TelemetryJournal::onTelemetrySeriesAxisTitleYChanged);
    connect(series, &TelemetrySeries::displayFormatChanged, this,
            &TelemetryJournal::onTelemetrySeriesDisplayFormatChanged);
    connect(series, &TelemetrySeries::startDateChanged, this, &TelemetryJournal::onTelemetrySeriesStartDateChanged);
    connect(series, &TelemetrySeries::unitsChanged, this, &TelemetryJournal::onTelemetrySeriesUnitsChanged);
}

void TelemetryJournal::onTelemetryDestroyed(QObject* object)
{
    if (object == m_telemetry)
        m_telemetry = nullptr;
}

void TelemetryJournal::onTelemetryNotesChanged()
{
    if (m_telemetry != nullptr && sender() == m_telemetry)
        emit telemetryPropertyChanged(QStringLiteral("notes"), m_telemetry->notes());
}

void TelemetryJournal::onTelemetryStartTimeChanged()
{
    if (m_telemetry != nullptr && sender() == m_telemetry)
        emit telemetryPropertyChanged(QStringLiteral("startTime"), m_telemetry->startTimeLocal());
}

void TelemetryJournal::onTelemetrySamplesTaken(double)
{
    if (m_telemetry == nullptr || sender() != m_telemetry)
        return;
    QList<int> ids;
    QList<QPointF> points;
    // One entry per parameter whose series exists and holds points. For example, three parameters
    // where one has no series give two ids and two points.
    for (const int parameterId : m_telemetry->parameterIds()) {
        const TelemetryParameter* parameter = m_telemetry->findParameter(parameterId);
        const TelemetrySeries* series = m_telemetry->findSeries(parameter->seriesId());
        if (series == nullptr || series->points().isEmpty())
            continue;
        ids.append(series->id());
        // Only the newest point of each series is sent; earlier points went out with earlier
        // samples or with seriesAdded.
        points.append(series->points().last());
    }
    // No signal is sent when no series had a point.
    if (!ids.isEmpty())
        emit pointsAdded(ids, points);
}

void TelemetryJournal::onTelemetrySeriesAdded(int seriesId)
{
    if (m_telemetry == nullptr || sender() != m_telemetry)
        return;
    TelemetrySeries* series = m_telemetry->findSeries(seriesId);
    if (series == nullptr)
        return;
    // The same two display keys the database writer stores for a series, without its timeSeries
    // flag.
    QMap<QString, QVariant> properties;
    properties.insert(QStringLiteral("displayUnits"), series->displayUnitsText());
    properties.insert(QStringLiteral("format"), series->displayFormat());
    // Followed before the signal is emitted, so later property changes of this series are
    // reported; the signal itself carries every point the series holds now.
    followSeries(series);
    emit seriesAdded(seriesId, series->name(), series->valueType(), series->nativeUnitsText(), properties,
                     series->points());
}

TelemetrySeries* TelemetryJournal::senderSeries() const
{
    // qobject_cast gives null when the sender is no TelemetrySeries. The parent check drops a
    // series that is still alive but belongs to a telemetry no longer followed.
    auto* series = qobject_cast<TelemetrySeries*>(sender());
    if (series == nullptr || m_telemetry == nullptr || series->parent() != m_telemetry)
        return nullptr;
    return series;
}

void TelemetryJournal::onTelemetrySeriesAxisTitleXChanged()
{
    if (const TelemetrySeries* series = senderSeries())
        emit seriesPropertyChanged(series->id(), QStringLiteral("axisTitleX"), series->axisTitleX());
}

void TelemetryJournal::onTelemetrySeriesAxisTitleYChanged()
{
    if (const TelemetrySeries* series = senderSeries())
        emit seriesPropertyChanged(series->id(), QStringLiteral("axisTitleY"), series->axisTitleY());
}

void TelemetryJournal::onTelemetrySeriesDisplayFormatChanged()
{
    if (const TelemetrySeries* series = senderSeries())
        emit seriesPropertyChanged(series->id(), QStringLiteral("format"), series->displayFormat());
}

void TelemetryJournal::onTelemetrySeriesStartDateChanged()
{
    // The series' start date is sent under the key "startTime".
    if (const TelemetrySeries* series = senderSeries())
        emit seriesPropertyChanged(series->id(), QStringLiteral("startTime"), series->startDate());
}

void TelemetryJournal::onTelemetrySeriesUnitsChanged()
{
    // Only the display units are reported; the native units of a series are sent with seriesAdded.
    if (const TelemetrySeries* series = senderSeries())
        emit seriesPropertyChanged(series->id(), QStringLiteral("displayUnits"), series->displayUnitsText());
}
