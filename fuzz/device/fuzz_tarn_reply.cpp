// The Tarn family's replies: echo, answers and the prompt with its error
// number, read by the one exchange every request goes through, by the
// identification, each poll group, raw commands with their side effects
// and the meta commands; an error prompt clears the queue and a +201 repeats
// the request in remote mode. The first byte picks the steps; the rest is
// what the device sends, from the interface's construction on.

#include "FuzzLine.h"
#include "QtFuzzApp.h"

#include "device/ParameterManager.h"
#include "device/ValueTable.h"
#include "device/families/CsTarnInterface.h"

#include <QDateTime>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

const char* const kGroups[] = {"status", "time", "rosc", "ptime", "remote", "serial", "display", "", "telemetry"};
const char* const kLines[] = {"*IDN?\r\n", "SYST:REM 0\r\n", ":PTIM:TCOD?\r\n", "SOUR:ROSC:STAN 1\r\n"};
// Raw commands: queries, the remote switch, standby and a line the device
// refuses.
const char* const kCommands[] = {"SYST:REM?", "syst:rem off", "PTIM:STAN 1", "BOGUS:CMD", "DIAG:GAIN?", ":SYST:REM ON"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t pick = data[0];
    FuzzLine line(data + 1, size - 1);
    // A fixed clock: the chatter limit is then never reached by waiting.
    const QDateTime fixed = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    {
        ParameterManager parameters;
        CsTarnInterface tarn(QSharedPointer<ValueTable>::create(), &line, "*IDN?\r\nTarn,5071A,1,2\r\nTARN> ",
                             [fixed] { return fixed; });
        tarn.setReplyLimits(line.replyLimits());
        parameters.reset(&tarn);
        // The port's path: identification, parameters and the first poll.
        if (pick & 0x80)
            tarn.attach(&parameters);
        const bool logTraffic = (pick & 0x40) != 0;
        const size_t step = pick & 0x3F;
        const size_t lines = std::size(kGroups);
        const size_t commands = lines + std::size(kLines);
        const size_t metas = commands + std::size(kCommands);
        if (step < lines) {
            tarn.runPollGroup(kGroups[step]);
        } else if (step < commands) {
            tarn.transact(kLines[step - lines], logTraffic);
        } else if (step < metas) {
            tarn.command(kCommands[step - commands], logTraffic ? QList<QByteArray>{"1"} : QList<QByteArray>{});
        } else if (step == metas) {
            tarn.metaCommand("setLeap", {60000, 61});
        } else if (step == metas + 1) {
            tarn.metaCommand("setSerial", {9600, 8, QStringLiteral("odd"), 1});
        } else {
            tarn.periodicPoll();
        }
        tarn.shutdown();
    }
    settleFuzzEvents();
    return 0;
}
