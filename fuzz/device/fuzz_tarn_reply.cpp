// The Tarn family's replies: echo, answers and the prompt with its error
// number, read by the one exchange every request goes through, by the
// identification and by each poll group. The first byte picks the steps;
// the rest is what the device sends, from the interface's construction on.

#include "FuzzLine.h"
#include "QtFuzzApp.h"

#include "device/ParameterManager.h"
#include "device/ValueTable.h"
#include "device/families/CsTarnInterface.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

const char* const kGroups[] = {"status", "time", "rosc", "ptime", "remote", "serial", "display", "", "telemetry"};
const char* const kLines[] = {"*IDN?\r\n", "SYST:REM 0\r\n", ":PTIM:TCOD?\r\n", "SOUR:ROSC:STAN 1\r\n"};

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
        parameters.reset(&tarn);
        // The port's path: identification, parameters and the first poll.
        if (pick & 0x80)
            tarn.attach(&parameters);
        const unsigned step = pick & 0x3F;
        if (step < std::size(kGroups))
            tarn.runPollGroup(kGroups[step]);
        else if (step < std::size(kGroups) + std::size(kLines))
            tarn.transact(kLines[step - std::size(kGroups)], (pick & 0x40) != 0);
        else
            tarn.periodicPoll();
        tarn.shutdown();
    }
    settleFuzzEvents();
    return 0;
}
