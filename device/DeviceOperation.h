#pragma once

// One long job on a device port (a firmware upload, a file transfer) as the
// user interface sees it: creating the operation announces the job through
// the port's signals, the job reports progress and state texts through it,
// and finishing or destroying it announces the end. A port runs at most one
// operation; a blocking one also makes the port refuse other work.
//
// Scoped: create it on the stack of the job, in the port's thread, so that
// the end is announced however the job leaves.

#include "core/value/Value.h"

#include <QObject>
#include <QPointer>
#include <QString>

class DevicePort;

class DeviceOperation : public QObject
{
    Q_OBJECT

public:
    // Becomes the port's current operation when the port has none: the port
    // emits progress (0) and operationBegan (name, blocking). Otherwise the
    // operation stays inert and never emits anything.
    DeviceOperation(DevicePort* port, const QString& name, bool blocking);
    // Still current (not finished): the job counts as a success.
    ~DeviceOperation() override;

    bool isCurrent() const;

    // A fraction from 0 to 1, passed on as the port's progress.
    void setProgress(double fraction);
    // A state text, passed on as the port's stateChanged.
    void setState(const QString& text);
    // Ends the job: an error value first gives stateError with its message,
    // then operationComplete (false for an error) and progress (-1).
    void finish(const kest::Value& result);

private:
    // Announces the end and releases the port.
    void end(bool success);

    QPointer<DevicePort> m_port;
};
