#pragma once

// The script task element joins the QML module from here: the scripting
// library below the application carries no QML module of its own. Pages
// create their own elements.

#include "scripting/ScriptTask.h"

#include <QObject>
#include <QtQml/qqml.h>

struct ScriptTaskForeign {
    Q_GADGET
    QML_FOREIGN(ScriptTask)
    QML_NAMED_ELEMENT(ScriptTask)
};
