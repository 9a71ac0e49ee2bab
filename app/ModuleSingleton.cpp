#include "app/ModuleSingleton.h"

#include "platform/MenuBarForm.h"

ModuleSingleton::ModuleSingleton(Application* app, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_docManager(app ? app->docManager() : nullptr)
    , m_printManager(app ? app->printManager() : nullptr)
    , m_nativeMenuBar(platform::nativeMenuBar())
{}

ModuleSingleton* ModuleSingleton::create(QQmlEngine*, QJSEngine*)
{
    return new ModuleSingleton(Application::instance());
}
