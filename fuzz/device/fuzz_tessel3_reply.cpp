// The Tessel3 family's replies: STX/ETX frames with the echoed request and
// its '?' or '!' marks, lines outside the frames, the identification, and
// each poll reader's blocks. The first byte picks the steps; the rest is
// what the device sends, from the interface's construction on.

#include "FuzzLine.h"
#include "QtFuzzApp.h"

#include "device/ParameterManager.h"
#include "device/ValueTable.h"
#include "device/families/Tessel3Interface.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

using Reader = bool (Tessel3Interface::*)();
const Reader kReaders[] = {
    &Tessel3Interface::pollConstants,       &Tessel3Interface::pollNvram,    &Tessel3Interface::pollTelemetry,
    &Tessel3Interface::pollTelemetryHollin, &Tessel3Interface::pollPowerOn,  &Tessel3Interface::pollTime,
    &Tessel3Interface::pollSecurity,        &Tessel3Interface::pollOutliers, &Tessel3Interface::pollAll};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t pick = data[0];
    FuzzLine line(data + 1, size - 1);
    const QDateTime fixed = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    {
        ParameterManager parameters;
        Tessel3Interface tessel(QSharedPointer<ValueTable>::create(), &line, "Tessel3 Version 2.05\r\n");
        tessel.setClock([fixed] { return fixed; });
        parameters.reset(&tessel);
        if (pick & 0x80)
            tessel.attach(&parameters);
        const unsigned step = pick & 0x1F;
        if (step < std::size(kReaders)) {
            (tessel.*kReaders[step])();
        } else if (step == std::size(kReaders)) {
            tessel.onPollTimer();
        } else {
            const auto field = (pick & 0x40) ? Tessel3Interface::UnitField::Secret : Tessel3Interface::UnitField::Plain;
            const kest::Value reply =
                tessel.transact(Tessel3Interface::buildFrame("A08", Tessel3Interface::AnyUnit, ""), true, field);
            (void)reply;
        }
        tessel.shutdown();
    }
    settleFuzzEvents();
    return 0;
}
