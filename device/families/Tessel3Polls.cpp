// What the Tessel3 interface reads from the device: the poll groups, each
// parsing one reply form, and the schedule of the poll timer. A reply of the
// wrong shape publishes nothing of its block; a failed request reads as an
// empty reply and is not logged (only raw commands log).

#include "core/time/Calendar.h"
#include "device/families/Tessel3Interface.h"

#include "device/ParameterManager.h"
#include "qtvalue/QtValue.h"

#include <QDate>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

// Field counts of the fixed-layout replies.
constexpr int kNvramFields = 36;
constexpr int kHollinFields = 53;
constexpr int kOutlierFields = 4;
// Token counts of the labelled telemetry's first and third lines, and the
// length of the first line's status token.
constexpr int kStatusLineTokens = 9;
constexpr int kStatusTokenLength = 27;
constexpr int kSupplyLineTokens = 13;

// The schedule: the time about once a minute, the power-on hours about every
// fifteen minutes (a tick a little early still counts).
constexpr qint64 kTimeDueMs = 59499;
constexpr qint64 kPowerOnDueMs = 899499;
// After this many failed telemetry polls in a row, a success means the
// device came back: its stored settings are read again.
constexpr int kOutageFailures = 2;

// The days from the Modified Julian Day epoch to 1970-01-01.
// One step of the frequency-offset word of the telemetry.
constexpr double kFreqOffsetStep = -57.4999;
// The telemetry's oven reading below which the oscillator is warm.
constexpr double kOvenReadyBelow = 2.5;

const char* const kParityNames[] = {"ODD", "EVEN", "NONE", "MARK", "SPACE", "UNKNOWN"};

QByteArray textOf(const kest::Value& reply) { return reply.isString() ? QtValue::toByteArray(reply) : QByteArray(); }

// A decimal or hexadecimal integer; 0 when the text is none.
int32_t integerOf(const QByteArray& text, int base = 10)
{
    bool ok = false;
    const int32_t number = text.trimmed().toInt(&ok, base);
    return ok ? number : 0;
}

double doubleOf(const QByteArray& text)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0;
}

double mjdOf(const QDateTime& at) { return double(at.toSecsSinceEpoch()) / 86400.0 + kest::calendar::kEpochMjd; }

// Due when more than dueMs have passed since last, or it never happened.
bool due(const QDateTime& last, const QDateTime& now, qint64 dueMs)
{
    return !last.isValid() || last.msecsTo(now) > dueMs;
}

} // namespace

// Sends a request that carries only the command code and the given unit text, building the frame
// with an empty payload and passing it to transact; every poll below goes through here.
kest::Value Tessel3Interface::ask(const char* code, const QByteArray& unit, UnitField unitField)
{
    return transact(buildFrame(code, unit, QByteArray()), false, unitField);
}

void Tessel3Interface::publishDouble(const char* name, const QByteArray& text, double factor)
{
    // Text that does not parse publishes 0, because zero times any factor is zero.
    publishValue(QString::fromLatin1(name), kest::Value::fromDouble(doubleOf(text) * factor));
}

void Tessel3Interface::publishInteger(const char* name, const QByteArray& text, int base)
{
    publishValue(QString::fromLatin1(name), kest::Value(integerOf(text, base)));
}

void Tessel3Interface::publishText(const char* name, const QByteArray& text)
{
    publishValue(QString::fromLatin1(name), QtValue::fromByteArray(text));
}

void Tessel3Interface::publishDateTime(const QDateTime& at, const QByteArray& timeText, const QByteArray& dateText)
{
    publishText("Date", dateText);
    publishText("Time", timeText);
    // The date and time texts are published even when the instant is invalid; only the MJD needs a
    // valid instant.
    if (at.isValid())
        publishValue(QStringLiteral("MJD"), kest::Value::fromDouble(mjdOf(at)));
}

// ---- the schedule ----

void Tessel3Interface::onPollTimer()
{
    // Comms logging is synced before the request, so the telemetry poll runs under the current
    // logging setting.
    syncLogComms();
    const bool read = runPollGroup("telemetry");
    const QDateTime tick = now();
    // A failed telemetry poll only counts the failure and returns: no other poll runs and no
    // changed parameters are published on that tick.
    if (!read) {
        ++m_failedPolls;
        return;
    }
    // Whether the time is due is decided before the outage handling, which can only force it true.
    bool timeDue = due(m_lastTimeRead, tick, kTimeDueMs);
    // On the first success after two or more failures in a row, the stored settings are read
    // again; in factory mode a successful clock sync also forces the time to be re-read on this
    // tick.
    if (m_failedPolls >= kOutageFailures) {
        runPollGroup("nvram");
        if (m_factoryMode && syncClock())
            timeDue = true;
    }
    if (due(m_lastPowerOnRead, tick, kPowerOnDueMs))
        pollPowerOn();
    if (timeDue)
        pollTime();
    // The failure count is cleared only here, after a successful telemetry poll.
    m_failedPolls = 0;
    if (ParameterManager* parameters = parameterManager())
        parameters->publishChanged(tick);
}

bool Tessel3Interface::pollAll()
{
    // After the first full pass, only the power-on group is re-run here; constants, stored
    // settings and security are read once.
    if (initialPollDone()) {
        runPollGroup("powerOn");
    } else {
        pollConstants();
        pollNvram();
        if (m_hasSecurity)
            pollSecurity();
    }
    // The Hollin reply already carries the date, the time and, in factory mode, the outlier
    // counts, so this path skips the separate outlier and time polls.
    if (m_isHollin) {
        const bool read = pollTelemetryHollin();
        // The initial pass is marked done even when the telemetry read failed.
        setInitialPollDone(true);
        return read;
    }
    const bool read = pollTelemetry();
    if (m_factoryMode)
        pollOutliers();
    pollTime();
    setInitialPollDone(true);
    return read;
}

// ---- the reply forms ----

bool Tessel3Interface::pollConstants()
{
    const kest::Value reply = ask("D*2", m_unitId);
    if (!reply.isString())
        return false;
    const QByteArray text = QtValue::toByteArray(reply);
    // Each marker counts only past the start of the reply.
    const auto after = [&text](const char* marker, int length, QByteArray& out) {
        const qsizetype at = text.indexOf(marker);
        // A result of 0 (marker at the very start) is treated like a missing marker.
        if (at <= 0)
            return false;
        // Near the end of the reply, the field can be shorter than length.
        out = text.mid(at + qsizetype(qstrlen(marker)), length);
        return true;
    };
    QByteArray field;
    if (after("GDAC ", 3, field)) {
        bool ok = false;
        // The ratio is rounded to two decimals: a gain of 3 gives round(25600 / 3) = 8533,
        // published as 85.33.
        const double gain = field.toDouble(&ok);
        // A gain of 0 or none gives no ratio.
        if (ok && gain != 0 && std::isfinite(gain))
            publishValue(QStringLiteral("DACGain"), kest::Value::fromDouble(std::round(25600 / gain) / 100));
    }
    if (after("TXT:", 9, field))
        publishText("EudicsMessage", field);
    if (after("Oz", 5, field))
        publishInteger("ZeemanRabiNominal", field);
    return true;
}

bool Tessel3Interface::pollNvram()
{
    const QList<QByteArray> fields = textOf(ask("D*5", m_unitId)).trimmed().split(',');
    // A failed request gives an empty text, which cannot split into 36 fields, so nothing is
    // published.
    if (fields.size() != kNvramFields)
        return false;

    const QByteArray& id = fields.at(0);
    // The identity is taken only if it is five characters that parse as a decimal from 0 to 99999
    // with no sign; otherwise the previous m_unitId stays and is still published.
    if (id.size() == 5) {
        bool ok = false;
        const int number = id.toInt(&ok, 10);
        if (ok && number >= 0 && number <= 99999 && id.at(0) != '+' && id.at(0) != '-') {
            // Every later request is addressed with this identity; the factory code follows it
            // only outside factory mode.
            m_unitId = id;
            if (!m_factoryMode)
                m_factoryCode = id;
        }
    }
    publishInteger("UnitId", m_unitId);
    publishText("ManufactureDate", fields.at(1) + '/' + fields.at(2) + '/' + fields.at(3));
    publishInteger("PowerOnHours", fields.at(4));
    publishInteger("PowerOnCycles", fields.at(5));
    // The baud rate is stored as a signed 16-bit word.
    int32_t baud = integerOf(fields.at(6));
    if (baud < 0)
        baud += 65536;
    publishValue(QStringLiteral("SerialBaud"), kest::Value(baud));
    publishInteger("SerialStop", fields.at(7));
    // Out-of-range values map to the last name, UNKNOWN; a negative or unparsable value becomes 0
    // and so ODD.
    const int parity = std::clamp(integerOf(fields.at(8)), 0, int(std::size(kParityNames)) - 1);
    publishValue(QStringLiteral("SerialParity"), kest::Value::fromStatic(kParityNames[parity]));
    publishInteger("SerialBits", fields.at(9));
    // The clock counts as set when either field 13 or field 14 is non-zero.
    m_clockSet = integerOf(fields.at(13)) != 0 || integerOf(fields.at(14)) != 0;
    publishDouble("MassSpecNominal", fields.at(16));
    publishDouble("IonizerNominal", fields.at(17));
    // Only the exact untrimmed text "1" means persistent.
    publishValue(QStringLiteral("RestartIsPersistent"), kest::Value(fields.at(20) == "1"));
    if (m_hasTelecom) {
        // Both bounds are inclusive: joined(21, 23) gives fields 21, 22 and 23 separated by
        // commas.
        const auto joined = [&fields](int first, int last) { return fields.mid(first, last - first + 1).join(','); };
        publishText("E1Config", joined(21, 23));
        publishText("T1Config", joined(24, 25));
        publishText("TelecomCh1", joined(26, 29));
        publishText("TelecomCh2", joined(30, 33));
    }
    if (m_factoryMode) {
        publishInteger("MinorAlarmLimit", fields.at(34));
        publishInteger("MajorAlarmLimit", fields.at(35));
    }
    return true;
}

bool Tessel3Interface::pollTelemetryHollin()
{
    if (!m_isHollin)
        return false;
    // The time-read stamp is set before the request, so a failed read still resets the one-minute
    // schedule.
    m_lastTimeRead = now();
    if (m_factoryMode)
        syncClock();
    const QList<QByteArray> fields = textOf(ask("D*4", m_unitId)).trimmed().split(',');
    if (fields.size() != kHollinFields)
        return false;
    const auto field = [&fields](int index) { return fields.at(index).trimmed(); };

    // Day, month, year, hours, minutes, seconds.
    int parts[6] = {};
    for (int i = 0; i < 6; ++i)
        parts[i] = int(field(i + 1).toUInt(nullptr, 10));
    const QDate day{parts[2], parts[1], parts[0]};
    const QTime clock{parts[3], parts[4], parts[5]};
    const QDateTime at{day, clock, QTimeZone::utc()};
    // The time text is fields 4 to 6 joined by colons; the date text is reversed to year/month/day
    // from fields 3, 2 and 1.
    publishDateTime(at, field(4) + ':' + field(5) + ':' + field(6), field(3) + '/' + field(2) + '/' + field(1));

    // Each entry maps a reply field to a parameter; a factor of 1000 scales that field's reading
    // up before publishing.
    static const struct {
        int index;
        const char* name;
        double factor;
    } kDoubles[] = {
        {7, "SupplyP5V", 1},          {8, "SupplyP21V", 1},        {9, "SupplyP15V5", 1},
        {10, "SupplyN15V5", 1},       {13, "TimeConstant", 1},     {14, "OCXO_CV", 1000},
        {15, "CField_CV", 1000},      {16, "Microwave_CV", 1000},  {17, "NumericalGain", 1},
        {19, "DCLevel", 1000},        {20, "ClockRamseyError", 1}, {21, "ClockRabiError", 1},
        {22, "ZeemanRamseyError", 1}, {23, "ZeemanRabiError", 1},  {26, "MicrowaveError", 1},
        {31, "ClockSignal", 1},       {32, "ZeemanSignal", 1},     {34, "Deviation", 1},
        {35, "Temperature", 1},       {36, "OCXOOven", 1},         {37, "CesiumOven", 1},
        {38, "MassSpec", 1},          {39, "Ionizer", 1},          {40, "CField", 1},
        {41, "EMVoltage", 1},         {42, "IonPump", 1},
    };
    for (const auto& entry : kDoubles)
        publishDouble(entry.name, field(entry.index), entry.factor);
    // The gain is rounded to two decimals: 1.23456 becomes round(123.456) / 100 = 1.23.
    publishValue(QStringLiteral("DACGain"), kest::Value::fromDouble(std::round(doubleOf(field(18)) * 100) / 100));

    // A 48-bit two's-complement word.
    qint64 word = qint64(field(12).toULongLong(nullptr, 16) & 0xFFFFFFFFFFFFull);
    if (word & (qint64(1) << 47))
        word -= qint64(1) << 48;
    // The word is divided by the step and rounded to the nearest integer.
    publishValue(QStringLiteral("FreqOffset"), kest::Value(int32_t(std::lround(double(word) / kFreqOffsetStep))));
    // Field 36 is also published above as OCXOOven; here it only picks Ready or Cold.
    publishValue(QStringLiteral("OCXOStatus"),
                 kest::Value::fromStatic(doubleOf(field(36)) < kOvenReadyBelow ? "Ready" : "Cold"));

    const char* const hexNames[] = {"State", "Alarm1", "Alarm2", "Alarm3", "Alarm4", "Alarm5"};
    // Fields 43 to 48 are hexadecimal status and alarm words.
    for (int i = 0; i < 6; ++i)
        publishInteger(hexNames[i], field(43 + i), 16);

    if (m_factoryMode) {
        publishInteger("TubeOutliersToday", field(49));
        publishInteger("TubeOutliersTotal", field(50));
        publishInteger("OCXOHopsToday", field(51));
        publishInteger("OCXOHopsTotal", field(52));
        // DCLevel is scaled by 1000 before the clock signal is subtracted, and the result is
        // floored at zero: 0.5 × 1000 − 420 gives 80, while 0.3 × 1000 − 420 gives 0.
        const double background = std::max(0.0, doubleOf(field(19)) * 1000 - doubleOf(field(31)));
        publishValue(QStringLiteral("Background"), kest::Value::fromDouble(background));
    }
    return true;
}

bool Tessel3Interface::pollTelemetry()
{
    const kest::Value reply = ask("D*1", m_unitId);
    if (!reply.isString())
        return false;
    const QList<QByteArray> lines = QtValue::toByteArray(reply).trimmed().split('\n');
    // The reply must be exactly three lines: status, labelled values, then supplies.
    if (lines.size() != 3)
        return false;

    // Line 1: the status word and three labelled values.
    const QList<QByteArray> status = lines.at(0).trimmed().split(' ');
    if (status.size() != kStatusLineTokens || status.at(5).size() != kStatusTokenLength)
        return false;
    const char* const hexNames[] = {"State", "Alarm1", "Alarm2", "Alarm3", "Alarm4", "Alarm5"};
    for (int i = 0; i < 6; ++i)
        publishInteger(hexNames[i], status.at(5).mid(4 + 3 * i, 2), 16);
    publishPrefixed("FreqOffset", status.at(6), "F");
    publishSuffixed("SupplyP21V", status.at(7), "V");
    publishPrefixed("TimeConstant", status.at(8), "Ct");

    double dcLevel = 0;
    double clockSignal = 0;
    // The labelled line has no shape check; each label found in it is published on its own, and
    // the two values used for Background stay 0 when their labels are missing.
    readLabelledLine(lines.at(1).trimmed(), dcLevel, clockSignal);

    // Line 3: supplies, temperatures and the tube's readings.
    const QList<QByteArray> supplies = lines.at(2).trimmed().split(' ');
    if (supplies.size() != kSupplyLineTokens)
        return false;
    publishSuffixed("SupplyP5V", supplies.at(0), "V");
    publishPrefixed("Temperature", supplies.at(1), "T");
    publishSuffixed("SupplyP15V5", supplies.at(2), "V");
    publishSuffixed("SupplyN15V5", supplies.at(3), "V");
    // Ready only for the exact token OLc; any other token reads as Cold.
    publishValue(QStringLiteral("OCXOStatus"), kest::Value::fromStatic(supplies.at(4) == "OLc" ? "Ready" : "Cold"));
    publishPrefixed("CesiumOven", supplies.at(5), "FO");
    publishPrefixed("MassSpec", supplies.at(6), "VS");
    publishPrefixed("Ionizer", supplies.at(7), "VF");
    publishPrefixed("CField", supplies.at(8), "IC");
    publishPrefixed("EMVoltage", supplies.at(9), "HT");
    publishPrefixed("IonPump", supplies.at(10), "IP");
    // The deviation token carries no prefix to strip.
    publishPrefixed("Deviation", supplies.at(11), "");

    // Unlike the Hollin form, neither value is scaled here before the difference is floored at
    // zero.
    if (m_factoryMode)
        publishValue(QStringLiteral("Background"), kest::Value::fromDouble(std::max(0.0, dcLevel - clockSignal)));
    return true;
}

void Tessel3Interface::readLabelledLine(const QByteArray& line, double& dcLevel, double& clockSignal)
{
    static const struct {
        const char* label;
        int width;
        const char* name;
    } kLabels[] = {
        {"R", 4, "ClockRamseyError"},  {"RR ", 5, "ClockRabiError"}, {"Z", 4, "ZeemanRamseyError"},
        {"RZ ", 5, "ZeemanRabiError"}, {"AR", 5, "OCXO_CV"},         {"PR", 4, "ClockSignal"},
        {"AZ", 5, "CField_CV"},        {"PZ", 4, "ZeemanSignal"},    {"A0", 5, "DCLevel"},
        {"GN*", 4, "NumericalGain"},   {"Pu", 5, "Microwave_CV"},
    };
    // Each label is looked for after the last value that was read.
    qsizetype from = 0;
    // Labels are matched in table order; each search starts past the last value read, so a short
    // label such as R cannot match inside an earlier field.
    for (const auto& entry : kLabels) {
        const qsizetype at = line.indexOf(entry.label, from);
        // A missing or unreadable label is skipped without moving the search position, so the next
        // label is looked for from the same place.
        if (at < 0)
            continue;
        const qsizetype start = at + qsizetype(qstrlen(entry.label));
        // A value that would run past the end of the line is skipped.
        if (start + entry.width > line.size())
            continue;
        bool ok = false;
        const double number = line.mid(start, entry.width).toDouble(&ok);
        if (!ok || !std::isfinite(number))
            continue;
        publishValue(QString::fromLatin1(entry.name), kest::Value::fromDouble(number));
        // DCLevel and ClockSignal are also handed back to the caller, which uses them for
        // Background.
        if (qstrcmp(entry.name, "DCLevel") == 0)
            dcLevel = number;
        else if (qstrcmp(entry.name, "ClockSignal") == 0)
            clockSignal = number;
        // Example: in "R1.23RR 0.456", R is found at 0 and reads "1.23", so the search moves to 5,
        // where "RR " is found and reads "0.456".
        from = start + entry.width;
    }
}

bool Tessel3Interface::pollPowerOn()
{
    // The stamp is set before the request, so a failed read still waits the full fifteen minutes.
    m_lastPowerOnRead = now();
    const kest::Value reply = ask("A14", m_unitId);
    if (!reply.isString())
        return false;
    const QByteArray text = QtValue::toByteArray(reply).trimmed();
    if (!text.startsWith("PowerOnHours = "))
        return false;
    bool ok = false;
    // The hours are the last space-separated token of the reply.
    const int32_t hours = text.mid(text.lastIndexOf(' ') + 1).toInt(&ok, 10);
    if (!ok)
        return false;
    publishValue(QStringLiteral("PowerOnHours"), kest::Value(hours));
    return true;
}

bool Tessel3Interface::pollTime()
{
    // The stamp is set before the request, so a failed read still resets the one-minute schedule;
    // in factory mode the clock is synced first.
    m_lastTimeRead = now();
    if (m_factoryMode)
        syncClock();
    const kest::Value reply = ask("A08", m_unitId);
    if (!reply.isString())
        return false;
    const QByteArray text = QtValue::toByteArray(reply).trimmed();
    if (!text.startsWith("Current Date and Time is "))
        return false;
    // The text after "is " has the form MM/DD/YYYY hh:mm:ss, with a single space between the date
    // and the time.
    const QByteArray rest = text.mid(text.indexOf("is ") + 3);
    const qsizetype space = rest.indexOf(' ');
    if (space < 0)
        return false;
    const QByteArray timeText = rest.mid(space + 1);
    const QList<QByteArray> date = rest.left(space).split('/');
    const QList<QByteArray> time = timeText.split(':');
    if (date.size() != 3 || time.size() != 3)
        return false;
    int numbers[6] = {};
    // Every one of the six parts must parse as a decimal, or nothing is published.
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        numbers[i] = (i < 3 ? date.at(i) : time.at(i - 3)).toInt(&ok, 10);
        if (!ok)
            return false;
    }
    // Month, day, year.
    const QDate day(numbers[2], numbers[0], numbers[1]);
    const QTime clock(numbers[3], numbers[4], numbers[5]);
    if (!day.isValid() || !clock.isValid())
        return false;
    const QDateTime at(day, clock, QTimeZone::utc());
    // The time is published as received, while the date is rewritten as year/month/day.
    publishDateTime(at, timeText, day.toString(QStringLiteral("yyyy/MM/dd")).toLatin1());
    return true;
}

bool Tessel3Interface::pollSecurity()
{
    if (!m_hasSecurity)
        return false;
    const kest::Value reply = ask("C10", m_unitId);
    if (!reply.isString())
        return false;
    const QByteArray text = QtValue::toByteArray(reply);
    // Only a final 1 or 0 publishes the flag; any other ending publishes nothing, but the call
    // still reports success.
    if (text.endsWith('1') || text.endsWith('0'))
        publishValue(QStringLiteral("SecurityEnabled"), kest::Value(text.endsWith('1')));
    return true;
}

bool Tessel3Interface::pollOutliers()
{
    if (!m_factoryMode)
        return false;
    // This request is addressed with the factory code in the secret unit field, not with m_unitId.
    const kest::Value reply = ask("A24", m_factoryCode, UnitField::Secret);
    if (!reply.isString())
        return false;
    const QList<QByteArray> fields = QtValue::toByteArray(reply).trimmed().split(',');
    if (fields.size() != kOutlierFields)
        return false;
    const char* const names[] = {"TubeOutliersToday", "TubeOutliersTotal", "OCXOHopsToday", "OCXOHopsTotal"};
    for (int i = 0; i < kOutlierFields; ++i)
        publishInteger(names[i], fields.at(i));
    return true;
}
