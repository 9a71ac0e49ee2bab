// The chip-scale clock family's replies: lines with their checksums,
// refusals and announcements taken out of the stream, read by the one
// exchange every request goes through, by raw commands, by identification
// and the telemetry header, by the telemetry poll and by the older sweep's
// stream. The first byte picks the steps and the mode; the rest is what the
// device sends.

#include "FuzzLine.h"
#include "QtFuzzApp.h"

#include "device/ParameterManager.h"
#include "device/ValueTable.h"
#include "device/families/NimbInterface.h"
#include "qtvalue/QtValue.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

const char* const kCommands[] = {"!?", "V", "!T?", "!M??", "^", "}", "!S", "\\raw", "!FL"};
// Raw commands as typed: the checksum switches, a one-letter query, a
// complete frame with its checksum and a multi-line one.
const char* const kTyped[] = {"MC", "Mc", " T ", "!6*36", "!t"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t pick = data[0];
    FuzzLine line(data + 1, size - 1);
    {
        ParameterManager parameters;
        const bool checksums = (pick & 0x40) != 0;
        const QByteArray app = (pick & 0x20) ? "bsl" : "clock";
        NimbInterface nimb(QSharedPointer<ValueTable>::create(), &line, "nimb", app, "nimb", checksums);
        nimb.setReplyLimits(line.replyLimits());
        parameters.reset(&nimb);
        if (pick & 0x80)
            nimb.attach(&parameters);
        const size_t step = pick & 0x1F;
        const size_t version = std::size(kCommands);
        const size_t typed = version + 3;
        const size_t sweep = typed + std::size(kTyped);
        if (step < version) {
            const kest::Value reply = nimb.transact(kCommands[step], {}, true);
            // The reply forms the parameter readers take apart.
            if (reply.isString()) {
                const QString text = QString::fromLatin1(QtValue::toByteArray(reply));
                (void)NimbInterface::parseBracketReply(text);
                QStringList names;
                QStringList values;
                (void)NimbInterface::matchReply(text, QStringLiteral("T=%Time%,%Mode%;X%Level%"), names, values);
            }
        } else if (step == version) {
            nimb.readVersion();
        } else if (step == version + 1) {
            nimb.pollTelemetry();
        } else if (step == version + 2) {
            nimb.onReadyRead();
        } else if (step < sweep) {
            nimb.command(kTyped[step - typed], {});
        } else if (step == sweep) {
            nimb.metaCommand("sweepuwf", {100, 4});
        } else {
            nimb.poll(QString());
        }
    }
    settleFuzzEvents();
    return 0;
}
