#pragma once
// A sequential Qt device whose transfers a test controls: how many bytes
// each read or write call moves, and after how many bytes it refuses (-1)
// or stops taking any (0). Written bytes are kept, and with a forward device
// also passed on to it, so that it can sit between a writer and its file.

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <climits>

class TestDevice : public QIODevice
{
public:
    explicit TestDevice(QIODevice* forward = nullptr) : m_forward(forward)
    {
        open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }

    QByteArray input;             // what reads deliver
    qint64 readChunk = INT_MAX;   // at most this many bytes per read call
    qint64 refuseReadAfter = -1;  // -1: never; else reads answer -1 once this many bytes are out
    QByteArray output;            // what writes took
    QByteArray* copy = nullptr;   // also appended here, which may outlive the device
    qint64 writeChunk = INT_MAX;  // at most this many bytes per write call
    qint64 refuseWriteAfter = -1; // -1: never; else writes answer -1 (or 0) once this many are in
    bool stallInsteadOfRefuse = false;
    int readCalls = 0;
    int writeCalls = 0;

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        ++readCalls;
        if (refuseReadAfter >= 0 && m_readPos >= refuseReadAfter)
            return -1;
        qint64 n = std::min({maxSize, readChunk, qint64(input.size()) - m_readPos});
        if (refuseReadAfter >= 0)
            n = std::min(n, refuseReadAfter - m_readPos);
        std::copy_n(input.constData() + m_readPos, n, data);
        m_readPos += n;
        return n;
    }

    qint64 writeData(const char* data, qint64 maxSize) override
    {
        ++writeCalls;
        qint64 n = std::min(maxSize, writeChunk);
        if (refuseWriteAfter >= 0) {
            const qint64 room = refuseWriteAfter - qint64(output.size());
            if (room <= 0)
                return stallInsteadOfRefuse ? 0 : -1;
            n = std::min(n, room);
        }
        output.append(data, n);
        if (copy != nullptr)
            copy->append(data, n);
        if (m_forward != nullptr && m_forward->write(data, n) != n)
            return -1;
        return n;
    }

private:
    QIODevice* m_forward;
    qint64 m_readPos = 0;
};
