#pragma once

// The session types join the QML module from here: the libraries below the
// application carry no QML module of their own. Pages declare their session
// and what hangs off it by these types; only the program creates them.

#include "session/DeviceInfo.h"
#include "session/DevicePortController.h"
#include "session/Session.h"
#include "session/SessionLog.h"
#include "session/UploadManager.h"
#include "device/ValueTable.h"

#include <QObject>
#include <QtQml/qqml.h>

struct SessionForeign {
    Q_GADGET
    QML_FOREIGN(Session)
    QML_NAMED_ELEMENT(Session)
    QML_UNCREATABLE("Cannot be created by QML")
};

struct DevicePortControllerForeign {
    Q_GADGET
    QML_FOREIGN(DevicePortController)
    QML_NAMED_ELEMENT(DevicePortController)
    QML_UNCREATABLE("Cannot be created by QML")
};

struct DeviceInfoForeign {
    Q_GADGET
    QML_FOREIGN(DeviceInfo)
    QML_NAMED_ELEMENT(DeviceInfo)
    QML_UNCREATABLE("Cannot be created by QML")
};

struct SessionLogForeign {
    Q_GADGET
    QML_FOREIGN(SessionLog)
    QML_NAMED_ELEMENT(SessionLog)
    QML_UNCREATABLE("Cannot be created by QML")
};

struct UploadManagerForeign {
    Q_GADGET
    QML_FOREIGN(UploadManager)
    QML_NAMED_ELEMENT(UploadManager)
    QML_UNCREATABLE("Cannot be created by QML")
};

struct ValueTableForeign {
    Q_GADGET
    QML_FOREIGN(ValueTable)
    QML_NAMED_ELEMENT(ValueTable)
    QML_UNCREATABLE("Cannot be created by QML")
};
