/*
 * An operation claims its port's single slot in the constructor. Every signal it sends afterwards
 * is gated on still holding that slot, and end releases it. Because m_port is a QPointer, an
 * operation outlives a destroyed port harmlessly.
 */
#include "device/DeviceOperation.h"

#include "device/DevicePort.h"

DeviceOperation::DeviceOperation(DevicePort* port, const QString& name, bool blocking)
{
    // The operation stays inert: m_port remains null, so isCurrent is false and nothing is ever
    // emitted.
    if (port == nullptr || port->m_currentOperation != nullptr)
        return;
    m_port = port;
    port->m_currentOperation = this;
    port->m_blocking = blocking;
    emit port->progress(0);
    emit port->operationBegan(name, blocking);
}

DeviceOperation::~DeviceOperation()
{
    if (isCurrent())
        end(true);
}

bool DeviceOperation::isCurrent() const { return m_port && m_port->m_currentOperation == this; }

void DeviceOperation::setProgress(double fraction)
{
    if (isCurrent())
        emit m_port->progress(fraction);
}

void DeviceOperation::setState(const QString& text)
{
    if (isCurrent())
        emit m_port->stateChanged(text);
}

void DeviceOperation::finish(const kest::Value& result)
{
    if (!isCurrent())
        return;
    if (result.isError())
        emit m_port->stateError(QString::fromUtf8(result.errorMessage(), result.errorMessageLength()));
    end(!result.isError());
}

void DeviceOperation::end(bool success)
{
    DevicePort* port = m_port;
    // The slot is released only after the signals, so m_blocking is still set while
    // operationComplete is handled. Clearing it last also stops the destructor from ending the job
    // a second time.
    emit port->operationComplete(success);
    emit port->progress(-1);
    port->m_blocking = false;
    port->m_currentOperation = nullptr;
}
