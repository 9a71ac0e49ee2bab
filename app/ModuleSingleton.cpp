#include "app/ModuleSingleton.h"

ModuleSingleton::ModuleSingleton(Application* app, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_docManager(app ? app->docManager() : nullptr)
    , m_printManager(app ? app->printManager() : nullptr)
{}

ModuleSingleton* ModuleSingleton::create(QQmlEngine*, QJSEngine*)
{
    return new ModuleSingleton(Application::instance());
}
