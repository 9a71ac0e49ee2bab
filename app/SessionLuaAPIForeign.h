#pragma once

// A session's gateway to the Lua engine joins the QML module from here: the
// scripting library below the application carries no QML module of its own.
// QML reaches it through a session's luaAPI, never creates one.

#include "scripting/SessionLuaAPI.h"

#include <QObject>
#include <QtQml/qqml.h>

struct SessionLuaAPIForeign {
    Q_GADGET
    QML_FOREIGN(SessionLuaAPI)
    QML_NAMED_ELEMENT(SessionLuaAPI)
    QML_UNCREATABLE("Cannot be created by QML")
};
