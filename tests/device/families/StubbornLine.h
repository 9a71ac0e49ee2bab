#pragma once

// A serial line that keeps its settings whatever it is asked (as a port
// whose driver refuses a rate), reached over TCP so that a simulated unit
// still answers.

#include "device/TcpConnection.h"

class StubbornLine : public TcpConnection
{
public:
    StubbornLine(const QString& address, const SerialConfig& config) : TcpConnection(address)
    {
        m_serialConfig = config;
    }
    void setSerialConfig(const SerialConfig&) override {}
};
