#pragma once

// The raw terminal's history joins the QML module from here: the session
// library below the application carries no QML module of its own. The
// terminal view creates it and hands it its session.

#include "session/Session.h"
#include "session/TerminalLogModel.h"

#include <QObject>
#include <QtQml/qqml.h>

struct TerminalLogModelForeign {
    Q_GADGET
    QML_FOREIGN(TerminalLogModel)
    QML_NAMED_ELEMENT(TerminalLogModel)
};
