#pragma once

// Converts between date-times and Modified Julian Dates (the day count device
// clocks report) and gives the local and UTC texts of one date-time.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class DateConverter : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QDateTime date READ date WRITE setDate NOTIFY dateChanged)
    Q_PROPERTY(QDateTime ltz READ ltz NOTIFY dateChanged)
    Q_PROPERTY(QString ltzString READ ltzString NOTIFY dateChanged)
    Q_PROPERTY(QDateTime utc READ utc NOTIFY dateChanged)
    Q_PROPERTY(QString utcString READ utcString NOTIFY dateChanged)
    Q_PROPERTY(QString utcTimeString READ utcTimeString NOTIFY dateChanged)
    Q_PROPERTY(int mjd READ mjd NOTIFY dateChanged)

public:
    // MJD 0 is 1858-11-17, Julian day 2400001.
    static constexpr qint64 kMjdJulianDayOffset = 2400001;
    // A seconds argument counts from midnight UTC; 86400 and more carry into
    // the next day (a leap second reported as second 86400), and from two
    // full days on there is no valid time.
    static constexpr int kSecondsPerDay = 86400;

    explicit DateConverter(QObject* parent = nullptr);

    QDateTime date() const { return m_date; }
    // Stores a valid date-time that differs from the stored one by at least
    // one millisecond and emits dateChanged; anything else changes nothing.
    void setDate(const QDateTime& date);

    QDateTime ltz() const;
    QString ltzString() const;
    QDateTime utc() const;
    QString utcString() const;
    QString utcTimeString() const;
    int mjd() const;

    Q_INVOKABLE void setMJD(int mjd, int seconds);
    Q_INVOKABLE void setMJD(int mjd);
    // The MJD of the UTC calendar date of dateTime; 0 for an invalid one.
    Q_INVOKABLE static int convertDateToMJD(const QDateTime& dateTime);
    // Midnight UTC of the day plus seconds; seconds below 0 or from two full
    // days on give an invalid date-time.
    Q_INVOKABLE static QDateTime convertMJDtoDate(int mjd, int seconds);
    Q_INVOKABLE static QDateTime convertMJDtoDate(int mjd);
    // The instant as a UTC date and time in the default locale's long
    // format, whatever the machine's time zone; "" for an invalid one.
    Q_INVOKABLE static QString utcText(const QDateTime& dateTime);

signals:
    void dateChanged();

private:
    QDateTime m_date;
};
