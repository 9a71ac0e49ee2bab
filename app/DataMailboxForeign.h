#pragma once

// The chart receivers of script plots join the QML module from here: the
// chart library carries no QML module of its own. A page declares a
// DataMailbox with its session's luaAPI as source; the post box type itself
// is only handed out.

#include "charts/DataMailbox.h"
#include "charts/DataPostBox.h"

#include <QObject>
#include <QtQml/qqml.h>

struct DataMailboxForeign {
    Q_GADGET
    QML_FOREIGN(DataMailbox)
    QML_NAMED_ELEMENT(DataMailbox)
};

struct DataPostBoxForeign {
    Q_GADGET
    QML_FOREIGN(DataPostBox)
    QML_NAMED_ELEMENT(DataPostBox)
    QML_UNCREATABLE("Cannot be created by QML")
};
