#pragma once

// A device connection whose far end is the fuzzer's input, cut into the
// chunks successive reads return (FuzzChunks.h). No time passes on any wait,
// so a protocol's longest waits cost nothing. Writes are taken and forgotten.
// replyLimits gives an interface limits the input can reach: a clock on
// which each read costs kReadMs, and a byte limit below the input's size.

#include "FuzzChunks.h"

#include "device/DeviceConnection.h"
#include "device/ReplyBudget.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

class FuzzLine : public DeviceConnection
{
public:
    // The reads that follow return the chunks of the input.
    FuzzLine(const uint8_t* data, size_t size) : DeviceConnection(nullptr)
    {
        m_chunks.feed(data, size);
        m_address = QStringLiteral("COM9");
        m_serialConfig = SerialConfig{57600, 8, 0, 1};
        m_displayName = serialDisplayName(m_address, m_serialConfig);
    }

    int open() override { return 0; }
    void close() override {}
    bool isOpen() override { return true; }

    static constexpr qint64 kReadMs = 100;
    static constexpr qsizetype kReplyBytes = 2048;

    ReplyLimits replyLimits() const
    {
        return ReplyLimits{ReplyLimits::kOverallMs, kReplyBytes, [this] { return m_reads * kReadMs; }};
    }

    int read(QByteArray& out, int maxBytes, int) override
    {
        ++m_reads;
        out.resize(maxBytes > 0 ? maxBytes : 0);
        const int count = m_chunks.read(out.data(), maxBytes);
        out.resize(count);
        return count;
    }

    int write(const QByteArray& data) override { return int(data.size()); }
    void setSerialConfig(const SerialConfig& config) override { m_serialConfig = config; }

private:
    FuzzChunks m_chunks;
    qint64 m_reads = 0;
};
