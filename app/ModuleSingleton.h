#pragma once

// The singleton "Oscillarium" of the QML module: the one way pages reach the
// application object, the Lua documentation index and the print manager,
// and where the window's menus show. Each is fixed for the run: the engine
// makes the singleton when a page first names it, after start-up has made
// all three.

#include "app/Application.h"
#include "app/packs/DocManager.h"
#include "app/print/PrintManager.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

class ModuleSingleton : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Oscillarium)
    QML_SINGLETON

    Q_PROPERTY(Application* app READ app CONSTANT FINAL)
    Q_PROPERTY(DocManager* docManager READ docManager CONSTANT FINAL)
    Q_PROPERTY(PrintManager* printManager READ printManager CONSTANT FINAL)
    // True: the menus go to the desktop's own menu bar; false: the window
    // shows them in a menu bar of its own (platform/MenuBarForm.h).
    Q_PROPERTY(bool nativeMenuBar READ nativeMenuBar CONSTANT FINAL)

public:
    // The application's objects as they are now; none is owned.
    explicit ModuleSingleton(Application* app, QObject* parent = nullptr);

    // Made by the engine, which owns it: over the program's application.
    static ModuleSingleton* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    Application* app() const { return m_app; }
    DocManager* docManager() const { return m_docManager; }
    PrintManager* printManager() const { return m_printManager; }
    bool nativeMenuBar() const { return m_nativeMenuBar; }

private:
    Application* m_app;
    DocManager* m_docManager;
    PrintManager* m_printManager;
    bool m_nativeMenuBar;
};
