#include "device/XModem.h"

#include "device/DeviceConnection.h"

#include <algorithm>

namespace {

// What the receiver's answers look like as readByte results.
constexpr int byteOf(char c) { return static_cast<unsigned char>(c); }
constexpr int kNoByte = -1;
constexpr int kReadFailed = -2;

// Full drain reads at the end show a line that still carries data.
constexpr int kEndDrainBytes = 64;

} // namespace

XModem::XModem(QObject* parent) : QObject(parent) {}

quint16 XModem::crc16(const char* data, qsizetype size)
{
    quint16 crc = 0;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= quint16(static_cast<unsigned char>(data[i]) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) != 0 ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

quint8 XModem::checksum(const char* data, qsizetype size)
{
    quint8 sum = 0;
    for (qsizetype i = 0; i < size; ++i)
        sum = quint8(sum + static_cast<unsigned char>(data[i]));
    return sum;
}

void XModem::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit progressChanged();
}

int XModem::readByte(int timeoutMs)
{
    const int got = m_connection->read(m_byte, 1, timeoutMs);
    if (got < 0)
        return kReadFailed;
    if (got == 0 || m_byte.isEmpty())
        return kNoByte;
    return static_cast<unsigned char>(m_byte.at(0));
}

bool XModem::drainBytes(bool* sawCan)
{
    for (int drained = 0; drained < kDrainLimitBytes; ++drained) {
        const int byte = readByte(kDrainReadMs);
        if (byte == kReadFailed)
            return false;
        if (byte == kNoByte)
            return true;
        if (sawCan && byte == byteOf(CAN)) {
            *sawCan = true;
            return true;
        }
    }
    return false;
}

bool XModem::writeAll(const QByteArray& bytes) { return m_connection->write(bytes) == bytes.size(); }

bool XModem::begin(DeviceConnection* connection)
{
    if (m_connection)
        return false;
    setProgress(0);
    if (!connection)
        return false;
    m_connection = connection;
    m_blockNumber = 1;
    m_crcMode = false;

    if (!drainBytes()) {
        close();
        return false;
    }
    for (int wait = 1; wait <= kStartWaits; ++wait) {
        const int byte = readByte(kStartWaitMs);
        if (byte == kReadFailed) {
            close();
            return false;
        }
        if (byte == byteOf(NAK)) {
            m_crcMode = false;
            m_use1K = false;
            return true;
        }
        if (byte == byteOf(kCrcStart)) {
            m_crcMode = true;
            return true;
        }
        // Anything else is left over from earlier traffic.
        if (byte != kNoByte && !drainBytes()) {
            close();
            return false;
        }
        // Some boot loaders only start listening after a few SOH bytes.
        if (wait == kStartNudgeAfter && !writeAll(QByteArray(3, SOH))) {
            close();
            return false;
        }
    }
    close();
    return false;
}

void XModem::setUse1K(bool on)
{
    if (m_connection)
        m_use1K = on;
}

void XModem::buildBlock(const char* data, qsizetype count, int blockSize, char pad)
{
    m_block.resize(3);
    m_block[0] = blockSize == 1024 ? STX : SOH;
    m_block[1] = char(m_blockNumber);
    m_block[2] = char(255 - m_blockNumber);
    m_block.append(data, count);
    m_block.append(blockSize - count, pad);
    const char* field = m_block.constData() + 3;
    if (m_crcMode) {
        const quint16 crc = crc16(field, blockSize);
        m_block.append(char(crc >> 8));
        m_block.append(char(crc & 0xFF));
    } else {
        m_block.append(char(checksum(field, blockSize)));
    }
}

XModem::Answer XModem::readAnswer()
{
    const int byte = readByte(kAckWaitMs);
    if (byte == byteOf(ACK))
        return Answer::Acknowledged;
    if (byte == byteOf(CAN) || byte == byteOf(EOT))
        return Answer::Cancel;
    if (byte == kNoByte || byte == kReadFailed || byte == byteOf(NAK) || byte == byteOf(kCrcStart))
        return Answer::Resend;
    return Answer::ResendCostly;
}

bool XModem::send(const QByteArray& data, char pad)
{
    if (!m_connection || data.isEmpty())
        return false;
    const qsizetype length = data.size();
    qsizetype remaining = length;
    int tries = kBlockTries;
    m_block.reserve(kMaxBlockBytes);

    while (remaining > 0) {
        if (tries <= 0) {
            cancel();
            return false;
        }
        --tries;
        setProgress(double(length - remaining) / double(length));

        const int blockSize = m_use1K ? 1024 : 128;
        const qsizetype count = std::min<qsizetype>(blockSize, remaining);
        buildBlock(data.constData() + (length - remaining), count, blockSize, pad);

        // The first 1024-byte block of a call goes out as a lone STX first:
        // a receiver that cannot take such blocks says so at once.
        qsizetype from = 0;
        bool acknowledged = false;
        if (m_use1K && remaining == length) {
            if (!writeAll(QByteArray(1, STX)))
                continue;
            const int byte = readByte(kProbeWaitMs);
            if (byte == byteOf(ACK)) {
                acknowledged = true;
            } else if (byte >= 0) {
                m_crcMode = byte == byteOf(kCrcStart);
                m_use1K = false;
                continue;
            }
            from = 1;
        }

        const QByteArray rest = from == 0 ? m_block : m_block.mid(from);
        if (m_connection->write(rest) != rest.size())
            continue;

        if (!acknowledged) {
            switch (readAnswer()) {
            case Answer::Acknowledged:
                acknowledged = true;
                break;
            case Answer::Cancel:
                cancel();
                return false;
            case Answer::ResendCostly:
                tries = std::max(0, tries - 1);
                continue;
            case Answer::Resend:
                continue;
            }
        }
        remaining -= count;
        ++m_blockNumber; // 255 wraps to 0
        tries = kBlockTries;
    }
    return true;
}

void XModem::cancel()
{
    const QByteArray cancelBytes(3, CAN);
    for (int pass = 0; pass < kCancelPasses; ++pass) {
        bool sawCan = false;
        drainBytes(&sawCan);
        if (sawCan)
            break;
        if (!writeAll(cancelBytes))
            break;
        if (readByte(kCancelAnswerMs) == byteOf(ACK))
            break;
    }
    close();
}

bool XModem::finish()
{
    if (!m_connection)
        return false;
    QByteArray drained;
    for (int attempt = 0; attempt < kEndTries; ++attempt) {
        int got = 0;
        bool lateAck = false;
        int total = 0;
        do {
            got = m_connection->read(drained, kEndDrainBytes, kDrainReadMs);
            lateAck = lateAck || (attempt > 0 && got > 0 && drained.contains(ACK));
            total += std::max(got, 0);
        } while (got == kEndDrainBytes && total < kDrainLimitBytes);
        // Some receivers make sure nothing follows the EOT before they
        // answer, and their ACK comes just after the window: it is the
        // answer to our EOT, and they no longer listen for another.
        if (lateAck) {
            close();
            return true;
        }
        if (got < 0 || !writeAll(QByteArray(1, EOT))) {
            close();
            return false;
        }
        const int byte = readByte(kEndAnswerMs);
        if (byte == byteOf(ACK) || byte == byteOf(EOT)) {
            close();
            return true;
        }
        if (byte == kReadFailed) {
            close();
            return false;
        }
        if (byte == byteOf(CAN))
            break;
    }
    writeAll(QByteArray(2, CAN));
    close();
    return false;
}
