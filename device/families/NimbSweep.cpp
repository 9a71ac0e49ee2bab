// The frequency sweep of the chip-scale clocks: one "u" request on newer
// firmware, else the older "yS" stream whose data lines reach scripts and
// tools as announcements while the result names their columns.

#include "device/DeviceConnection.h"
#include "device/ReplyBudget.h"
#include "device/families/NimbInterface.h"
#include "device/families/NimbParameter.h"
#include "qtvalue/QtValue.h"

#include <QVariant>

#include <limits>

namespace {

// The mode bit the older sweep needs ("MV" sets it, "Mv" clears it).
constexpr qint64 kSweepModeBit = 0x2000000;
constexpr int kLineWaitMs = 1000;
constexpr int kChunkBytes = 512;
constexpr char kSpanMark[] = "Sweep Span = ";

bool readInteger(const QVariant& argument, qlonglong* out)
{
    bool ok = false;
    const qlonglong n = argument.toString().trimmed().toLongLong(&ok);
    if (ok)
        *out = n;
    return ok;
}

} // namespace

kest::Value NimbInterface::sweepUwf(const QList<QVariant>& arguments)
{
    if (arguments.size() < 2)
        return kest::Value::makeError(44, "Invalid args");
    qlonglong width = 0;
    qlonglong steps = 0;
    qlonglong offset = 0;
    if (!readInteger(arguments.at(0), &width) || width < 0)
        return kest::Value::makeError(44, "Invalid width");
    if (!readInteger(arguments.at(1), &steps) || steps < 1)
        return kest::Value::makeError(44, "Invalid step count");
    const bool withOffset = arguments.size() > 2;
    if (withOffset && !readInteger(arguments.at(2), &offset))
        return kest::Value::makeError(44, "Invalid offset");

    if (m_family.startsWith("nimbb")) {
        QByteArray request = "u" + QByteArray::number(width) + ',' + QByteArray::number(steps);
        if (withOffset)
            request += ',' + QByteArray::number(offset);
        const kest::Value reply = transact(request, {}, false);
        if (reply.errorCode() != 1)
            return reply;
    }
    bool modeChanged = false;
    if (m_family == "nimb") {
        const NimbParameter* mode = m_byName.value(QStringLiteral("Mode"));
        const bool set = mode && (qint64(mode->definition.value.toDouble(0.0)) & kSweepModeBit);
        if (!set) {
            const kest::Value reply = transact("MV", {}, false);
            if (reply.isError())
                return reply;
            modeChanged = true;
        }
    }
    return sweepStream(int(width), modeChanged);
}

kest::Value NimbInterface::sweepStream(int width, bool modeChanged)
{
    syncLogComms();
    QByteArray body = "yS" + QByteArray::number(width);
    if (m_checksums)
        body += '*' + QByteArray::number(xorChecksum(body), 16).rightJustified(2, '0');
    if (connection()->write('!' + body + "\r\n") < 0)
        return kest::Value::makeError(5, "Communication failed");

    const auto restoring = [this, modeChanged](kest::Value result) {
        if (modeChanged)
            transact("Mv", {}, false);
        return result;
    };
    QByteArray header;
    QByteArray buffer;
    bool inData = false;
    int index = 0;
    // The sweep takes as long as the unit needs for its points; only a
    // stream that never ends is cut, by its bytes.
    ReplyLimits limits = replyLimits();
    limits.overallMs = std::numeric_limits<int>::max();
    ReplyBudget budget(limits);
    for (;;) {
        QByteArray chunk;
        const int got = connection()->read(chunk, kChunkBytes, kLineWaitMs);
        if (got < 0)
            return kest::Value::makeError(5, "Communication failed");
        if (got == 0)
            return restoring(kest::Value::makeError(4, "No response/timed out"));
        if (!budget.take(got))
            return restoring(kest::Value::makeError(5, "Communication failed"));
        buffer += chunk;
        qsizetype end = -1;
        while ((end = buffer.indexOf("\r\n")) >= 0) {
            const QByteArray line = buffer.left(end);
            buffer.remove(0, end + 2);
            if (line == "?")
                return restoring(kest::Value::makeError(1, "Invalid command"));
            if (line == "*")
                return restoring(kest::Value::makeError(3, "Bad checksum"));
            if (!inData) {
                const qsizetype span = line.indexOf(kSpanMark);
                if (span >= 0) {
                    const qsizetype from = span + qsizetype(sizeof(kSpanMark) - 1);
                    const qsizetype hz = line.indexOf("Hz", from);
                    const int range = line.mid(from, hz < 0 ? -1 : hz - from).trimmed().toInt();
                    header = "Signal,Index,OffsetHz=" + QByteArray::number(-(range / 2)) +
                             ",WidthHz=" + QByteArray::number(range) + ",nPoints=2778";
                }
                if (line.contains("Signal"))
                    inData = true;
                continue;
            }
            if (line == ">") {
                emit announcement("/u");
                m_lastReply = now();
                return restoring(QtValue::fromByteArray(header));
            }
            const qsizetype comma = line.indexOf(',');
            if (comma > 0)
                emit announcement(line.mid(comma + 1) + ',' + QByteArray::number(index));
            ++index;
        }
    }
}
