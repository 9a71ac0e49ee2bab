#pragma once

// The task manager joins the QML module from here: the scripting library
// below the application carries no QML module of its own. QML may use the
// manager the application hands out, never create one.

#include "scripting/TaskManager.h"

#include <QObject>
#include <QtQml/qqml.h>

struct TaskManagerForeign {
    Q_GADGET
    QML_FOREIGN(TaskManager)
    QML_NAMED_ELEMENT(TaskManager)
    QML_UNCREATABLE("Cannot be created by QML")
};
