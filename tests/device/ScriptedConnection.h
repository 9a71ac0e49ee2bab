#pragma once

// A connection without a line, for the detector's own rules: each probe
// written is answered by the chunks a script gives for it, read one per
// read; an empty chunk stands for a pause (one read that times out), and
// when nothing is queued every read times out at once. It may say it is
// serial (a baud above 0) and notes the line settings it is given.

#include "device/DeviceConnection.h"

#include <QByteArray>
#include <QList>
#include <QThread>

#include <functional>

class ScriptedConnection : public DeviceConnection
{
public:
    using Script = std::function<QList<QByteArray>(const QByteArray& probe)>;

    explicit ScriptedConnection(Script script, int baud = 0) : DeviceConnection(nullptr), m_script(std::move(script))
    {
        m_serialConfig.baud = baud;
    }

    int open() override { return 0; }
    void close() override {}
    bool isOpen() override { return true; }

    int read(QByteArray& out, int maxBytes, int) override
    {
        out.clear();
        ++reads;
        if (failReads || isAborted())
            return -1;
        if (readDelayMs > 0)
            QThread::msleep(readDelayMs);
        if (m_pending.isEmpty())
            return 0;
        QByteArray& next = m_pending.first();
        out = next.left(maxBytes);
        next.remove(0, out.size());
        if (next.isEmpty())
            m_pending.removeFirst();
        return int(out.size());
    }

    int write(const QByteArray& data) override
    {
        written.append(data);
        readsBeforeWrite.append(reads);
        logCommsAtWrite.append(logComms());
        if (failWrites || isAborted())
            return -1;
        if (m_script)
            m_pending += m_script(data);
        return int(data.size());
    }

    void setSerialConfig(const SerialConfig& config) override
    {
        configs.append(config);
        m_serialConfig = config;
    }

    QList<QByteArray> written;   // every probe, in order
    QList<int> readsBeforeWrite; // the reads made before each probe
    QList<bool> logCommsAtWrite; // whether traffic was logged at each probe
    QList<SerialConfig> configs; // every setSerialConfig
    int reads = 0;
    bool failWrites = false;
    bool failReads = false;
    int readDelayMs = 0; // each read takes this long

private:
    Script m_script;
    QList<QByteArray> m_pending;
};
