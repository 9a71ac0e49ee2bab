// The Tessel3 family's replies: STX/ETX frames with the echoed request and
// its '?' or '!' marks, lines outside the frames, the identification, each
// poll reader's blocks, raw commands and the serial settings. The first
// byte picks the steps; the rest is what the device sends, from the
// interface's construction on.

#include "FuzzLine.h"
#include "QtFuzzApp.h"

#include "device/ParameterManager.h"
#include "device/ValueTable.h"
#include "device/families/Tessel3Interface.h"

#include <QDateTime>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

using Reader = bool (Tessel3Interface::*)();
const Reader kReaders[] = {
    &Tessel3Interface::pollConstants,       &Tessel3Interface::pollNvram,    &Tessel3Interface::pollTelemetry,
    &Tessel3Interface::pollTelemetryHollin, &Tessel3Interface::pollPowerOn,  &Tessel3Interface::pollTime,
    &Tessel3Interface::pollSecurity,        &Tessel3Interface::pollOutliers, &Tessel3Interface::pollAll};
// Raw commands as typed: a query, the unframed "Bus Interface" answer, a
// guarded code, one with a too short text and one in its own frame.
// The framed command is two joined literals on purpose: "\x02D" would read
// as one hex escape.
const char* const kFramedCommand = "\x02"
                                   "D*2 12345 \x03";
const char* const kCommands[] = {"A08 00000", "A19 00000 ", "C08 00000 1", "d*", kFramedCommand};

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
        tessel.setReplyLimits(line.replyLimits());
        parameters.reset(&tessel);
        if (pick & 0x80)
            tessel.attach(&parameters);
        const size_t step = pick & 0x1F;
        const size_t timer = std::size(kReaders);
        const size_t request = timer + 1;
        const size_t commands = request + 1;
        const size_t serial = commands + std::size(kCommands);
        if (step < timer) {
            (tessel.*kReaders[step])();
        } else if (step == timer) {
            tessel.onPollTimer();
        } else if (step == request) {
            const auto field = (pick & 0x40) ? Tessel3Interface::UnitField::Secret : Tessel3Interface::UnitField::Plain;
            const kest::Value reply =
                tessel.transact(Tessel3Interface::buildFrame("A08", Tessel3Interface::AnyUnit, ""), true, field);
            (void)reply;
        } else if (step < serial) {
            const QList<QByteArray> arguments =
                (pick & 0x40) ? QList<QByteArray>{"09600,8,N,1", "7"} : QList<QByteArray>{};
            tessel.command(kCommands[step - commands], arguments);
        } else if (step == serial) {
            tessel.metaCommand("setSerial", {9600, 8, QStringLiteral("none"), 1});
        } else {
            tessel.poll(QStringLiteral("?"));
        }
        tessel.shutdown();
    }
    settleFuzzEvents();
    return 0;
}
