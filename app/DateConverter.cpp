#include "app/DateConverter.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <limits>

DateConverter::DateConverter(QObject* parent) : QObject(parent), m_date(QDateTime::currentDateTime()) {}

void DateConverter::setDate(const QDateTime& date)
{
    if (!date.isValid() || m_date.msecsTo(date) == 0)
        return;
    m_date = date;
    emit dateChanged();
}

QDateTime DateConverter::ltz() const { return m_date.toLocalTime(); }

QString DateConverter::ltzString() const { return QLocale().toString(ltz(), QLocale::LongFormat); }

QDateTime DateConverter::utc() const { return m_date.toUTC(); }

QString DateConverter::utcString() const { return utcText(m_date); }

QString DateConverter::utcTimeString() const { return utc().toString(QStringLiteral("HH:mm:ss")); }

int DateConverter::mjd() const { return convertDateToMJD(m_date); }

void DateConverter::setMJD(int mjd, int seconds) { setDate(convertMJDtoDate(mjd, seconds)); }

void DateConverter::setMJD(int mjd) { setMJD(mjd, 0); }

int DateConverter::convertDateToMJD(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0;
    const qint64 day = dateTime.toUTC().date().toJulianDay() - kMjdJulianDayOffset;
    return int(std::clamp<qint64>(day, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QDateTime DateConverter::convertMJDtoDate(int mjd, int seconds)
{
    if (seconds < 0 || seconds >= 2 * kSecondsPerDay)
        return QDateTime();
    qint64 julianDay = qint64(mjd) + kMjdJulianDayOffset;
    if (seconds >= kSecondsPerDay) {
        ++julianDay;
        seconds -= kSecondsPerDay;
    }
    return QDateTime(QDate::fromJulianDay(julianDay), QTime::fromMSecsSinceStartOfDay(seconds * 1000), Qt::UTC);
}

QDateTime DateConverter::convertMJDtoDate(int mjd) { return convertMJDtoDate(mjd, 0); }

QString DateConverter::utcText(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return QString();
    return QLocale().toString(dateTime.toUTC(), QLocale::LongFormat);
}
