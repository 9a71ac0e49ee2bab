#pragma once

// A device connection whose far end is the test: bytes it queues with feed
// come back from reads, every write and every read's time-out is logged,
// and no time passes. A read that finds nothing queued returns 0 at once,
// so a protocol's longest waits run in no time and the test reads them from
// readTimeouts. Hooks let the far end answer: beforeRead runs before each
// read (a receiver that speaks only when asked), afterWrite after each write.

#include "device/DeviceConnection.h"

#include <QByteArray>
#include <QList>

#include <functional>

class ScriptedLine : public DeviceConnection
{
public:
    explicit ScriptedLine(const SerialConfig& config = SerialConfig{57600, 8, 0, 1}) : DeviceConnection(nullptr)
    {
        m_address = QStringLiteral("COM9");
        m_serialConfig = config;
        m_displayName = serialDisplayName(m_address, config);
    }

    int open() override
    {
        m_open = true;
        m_ended = false;
        return 0;
    }
    void close() override
    {
        m_open = false;
        m_ended = false;
    }
    bool isOpen() override { return m_open; }
    bool hasEnded() override { return m_ended; }

    int read(QByteArray& out, int maxBytes, int timeoutMs) override
    {
        out.clear();
        readTimeouts.append(timeoutMs);
        if (beforeRead)
            beforeRead(timeoutMs);
        if (failReads)
            return -1;
        out = m_input.left(maxBytes);
        m_input.remove(0, out.size());
        return int(out.size());
    }

    int write(const QByteArray& data) override
    {
        if (failWrites)
            return -1;
        writes.append(data);
        if (afterWrite)
            afterWrite(data);
        return int(data.size());
    }

    // Takes a setting only when accepts says so (always, unless set), as a
    // serial port that refuses some settings.
    void setSerialConfig(const SerialConfig& config) override
    {
        configsAsked.append(config);
        if (accepts && !accepts(config))
            return;
        m_serialConfig = config;
        m_displayName = serialDisplayName(m_address, config);
    }

    // Bytes the device sends; they wait for the next read.
    void feed(const QByteArray& bytes) { m_input.append(bytes); }
    // Bytes the device sends, announced as a serial port announces them.
    void deliver(const QByteArray& bytes)
    {
        feed(bytes);
        emit readyRead();
    }
    qsizetype pending() const { return m_input.size(); }
    void dropPending() { m_input.clear(); }

    // Everything written, in one piece.
    QByteArray written() const
    {
        QByteArray all;
        for (const QByteArray& piece : writes)
            all += piece;
        return all;
    }
    // The line ends under the device, as a vanished serial port's does.
    void lose()
    {
        m_ended = true;
        emit resourceLost();
    }

    std::function<void(int timeoutMs)> beforeRead;
    std::function<void(const QByteArray& data)> afterWrite;
    std::function<bool(const SerialConfig& config)> accepts;
    bool failReads = false;
    bool failWrites = false;

    QList<int> readTimeouts;
    QList<QByteArray> writes;
    QList<SerialConfig> configsAsked;

private:
    bool m_open = true;
    bool m_ended = false;
    QByteArray m_input;
};
