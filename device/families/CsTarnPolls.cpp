// The Tarn poll groups: which queries read which parameters. Polls log no
// traffic; a query whose reply is no string, or has another number of
// answers than it asked for, changes nothing.

#include "device/families/CsTarnInterface.h"

#include "device/DeviceConnection.h"
#include "qtvalue/QtValue.h"

#include <cmath>

namespace {

constexpr char kStatusLine[] = "DIAG:CONT?;STAT?;STAT:SUPP?;:STAT:OPER:COND?;:STAT:QUES:COND?\r\n";
constexpr char kTimeLine[] = "PTIM:MJD?;TIME?\r\n";
constexpr char kRoscLine[] = "ROSC:FREQ1?;FREQ2?;STE?\r\n";
constexpr char kPtimeLine[] = "PTIM:STAN?;LEAP:STAT?;DUR?;MJD?\r\n";
constexpr char kRemoteLine[] = "SYST:REM?\r\n";
constexpr char kSerialLine[] = "SYST:COMM:SER:BAUD?;BITS?;PAR?;SBIT?\r\n";
constexpr char kDisplayLine[] = "DISP:ENAB?\r\n";
constexpr char kDiagnosticsLine[] =
    "DIAG:GAIN?;RFAM?;TEMP?;CURR:BEAM?;CFI?;PUMP?;:DIAG:VOLT:COV?;EMUL?;HWI?;MSP?;PLL?;ROSC?;SUPP?;:ROSC:CONT?\r\n";

// The diagnostics answers that fill one parameter each, by position.
struct SingleAnswer {
    int index;
    const char* name;
};
constexpr SingleAnswer kSingleAnswers[] = {
    {0, "SignalGain"}, {2, "Temperature"},     {3, "BeamCurrent"},     {4, "CFieldCurrent"},
    {5, "IonPump"},    {6, "CBTOven"},         {7, "EMultiplier"},     {8, "HWIonizer"},
    {9, "MassSpec"},   {11, "OscOvenMonitor"}, {13, "OscFreqControl"},
};

} // namespace

QByteArray CsTarnInterface::parityName(int parity)
{
    if (parity == 3)
        return "ODD";
    if (parity == 2)
        return "EVEN";
    return "NONE";
}

void CsTarnInterface::registerPollGroups()
{
    const auto group = [this](const char* name, bool (CsTarnInterface::*handler)()) {
        m_dispatch.registerPollHandler(name, [this, handler] { return (this->*handler)(); });
    };
    group("status", &CsTarnInterface::pollStatus);
    group("time", &CsTarnInterface::pollTime);
    group("rosc", &CsTarnInterface::pollRosc);
    group("ptime", &CsTarnInterface::pollPtime);
    group("remote", &CsTarnInterface::pollRemote);
    group("serial", &CsTarnInterface::pollSerial);
    group("display", &CsTarnInterface::pollDisplay);
    group("", &CsTarnInterface::pollFirst);
    group("telemetry", &CsTarnInterface::pollTelemetry);
}

bool CsTarnInterface::answers(const kest::Value& reply, int count, QList<QByteArray>& out) const
{
    if (!reply.isString())
        return false;
    out = QtValue::toByteArray(reply).split(';');
    return out.size() == count;
}

bool CsTarnInterface::publishNumber(const QString& name, const QByteArray& answer)
{
    bool ok = false;
    const double number = answer.toDouble(&ok);
    if (ok)
        publishValue(name, kest::Value::fromDouble(number));
    return ok;
}

bool CsTarnInterface::publishText(const QString& name, const QByteArray& text)
{
    return publishValue(name, QtValue::fromByteArray(text));
}

bool CsTarnInterface::pollStatus()
{
    m_lastStatusPoll = now();
    QList<QByteArray> list;
    if (!answers(transact(kStatusLine, false), 5, list))
        return false;
    publishText(QStringLiteral("ContinuousOp"), list.at(0));
    // The global status is a quoted word.
    const QByteArray& global = list.at(1);
    publishText(QStringLiteral("GlobalStatus"), global.size() >= 2 ? global.mid(1, global.size() - 2) : global);
    publishText(QStringLiteral("PowerSource"), list.at(2));
    publishNumber(QStringLiteral("OperationStatus"), list.at(3));
    publishNumber(QStringLiteral("QuestionableStatus"), list.at(4));
    return true;
}

bool CsTarnInterface::pollTime()
{
    m_lastTimePoll = now();
    QList<QByteArray> list;
    if (!answers(transact(kTimeLine, false), 2, list))
        return false;
    const QList<QByteArray> clock = list.at(1).split(',');
    if (clock.size() != 3)
        return false;
    // The day and the seconds of the day are kept as whole numbers.
    const QByteArray* texts[4] = {&list.at(0), &clock.at(0), &clock.at(1), &clock.at(2)};
    double parts[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        parts[i] = texts[i]->toDouble(&ok);
        if (!ok)
            return false;
    }
    const auto mjd = int32_t(std::llround(parts[0]));
    const auto seconds = int32_t(std::llround(parts[1] * 3600 + parts[2] * 60 + parts[3]));
    publishValue(QStringLiteral("MJD"), kest::Value(mjd));
    publishValue(QStringLiteral("Time"), kest::Value(seconds));
    return true;
}

bool CsTarnInterface::pollRosc()
{
    QList<QByteArray> list;
    if (!answers(transact(kRoscLine, false), 3, list))
        return false;
    publishNumber(QStringLiteral("Port1Freq"), list.at(0));
    publishNumber(QStringLiteral("Port2Freq"), list.at(1));
    publishNumber(QStringLiteral("FrequencyOffset"), list.at(2));
    return true;
}

bool CsTarnInterface::pollPtime()
{
    QList<QByteArray> list;
    if (!answers(transact(kPtimeLine, false), 4, list))
        return false;
    publishValue(QStringLiteral("Standby"), kest::Value(list.at(0) == "1"));
    publishValue(QStringLiteral("LeapEnabled"), kest::Value(list.at(1) == "1"));
    publishNumber(QStringLiteral("LeapDuration"), list.at(2));
    publishNumber(QStringLiteral("LeapMJD"), list.at(3));
    return true;
}

bool CsTarnInterface::pollRemote()
{
    const kest::Value reply = transact(kRemoteLine, false);
    if (!reply.isString())
        return false;
    publishValue(QStringLiteral("Remote"), kest::Value(QtValue::toByteArray(reply) == "1"));
    return true;
}

bool CsTarnInterface::pollSerial()
{
    const SerialConfig config = connection() != nullptr ? connection()->serialConfig() : SerialConfig();
    if (config.baud != 0) {
        // A serial line: the device's settings are the line's.
        publishValue(QStringLiteral("SerialBaud"), kest::Value(int32_t(config.baud)));
        publishValue(QStringLiteral("SerialBits"), kest::Value(int32_t(config.dataBits)));
        publishText(QStringLiteral("SerialParity"), parityName(config.parity));
        publishValue(QStringLiteral("SerialStop"), kest::Value(int32_t(config.stopBits)));
        return true;
    }
    QList<QByteArray> list;
    if (!answers(transact(kSerialLine, false), 4, list))
        return false;
    publishNumber(QStringLiteral("SerialBaud"), list.at(0));
    publishNumber(QStringLiteral("SerialBits"), list.at(1));
    publishText(QStringLiteral("SerialParity"), list.at(2));
    publishNumber(QStringLiteral("SerialStop"), list.at(3));
    return true;
}

bool CsTarnInterface::pollDisplay()
{
    const kest::Value reply = transact(kDisplayLine, false);
    if (!reply.isString())
        return false;
    publishNumber(QStringLiteral("DisplayEnabled"), QtValue::toByteArray(reply));
    return true;
}

bool CsTarnInterface::pollTelemetry()
{
    const bool diagnostics = pollDiagnostics();
    const bool status = pollStatus();
    const bool time = pollTime();
    return diagnostics && status && time;
}

bool CsTarnInterface::pollFirst()
{
    bool complete = true;
    if (!m_dispatch.initialPollDone()) {
        complete = pollPtime() && complete;
        complete = pollSerial() && complete;
        complete = pollRosc() && complete;
        complete = pollDisplay() && complete;
    }
    complete = pollDiagnostics() && complete;
    complete = pollStatus() && complete;
    complete = pollTime() && complete;
    m_dispatch.setInitialPollDone(true);
    return complete;
}

bool CsTarnInterface::pollDiagnostics()
{
    QList<QByteArray> list;
    if (!answers(transact(kDiagnosticsLine, false), 14, list))
        return false;
    for (const SingleAnswer& single : kSingleAnswers)
        publishNumber(QString::fromLatin1(single.name), list.at(single.index));

    // Answers that carry several values: a wrong count skips only them.
    const QList<QByteArray> rf = list.at(1).split(',');
    if (rf.size() == 2) {
        publishNumber(QStringLiteral("RFAmplitude1"), rf.at(0));
        publishNumber(QStringLiteral("RFAmplitude2"), rf.at(1));
    }
    const QList<QByteArray> pll = list.at(10).split(',');
    if (pll.size() == 4) {
        publishNumber(QStringLiteral("PLL9GHz"), pll.at(0));
        publishNumber(QStringLiteral("PLL87MHz"), pll.at(2));
        publishNumber(QStringLiteral("PLL9MHz"), pll.at(3));
    }
    const QList<QByteArray> supply = list.at(12).split(',');
    if (supply.size() == 3) {
        publishNumber(QStringLiteral("SupplyP5V"), supply.at(0));
        publishNumber(QStringLiteral("SupplyP12V"), supply.at(1));
        publishNumber(QStringLiteral("SupplyN12V"), supply.at(2));
    }
    return true;
}
