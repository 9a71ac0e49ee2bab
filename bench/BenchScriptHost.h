#pragma once
// What the benchmarks of Lua tasks share: one session with its Lua gateway
// and the task manager, as the application lends them to scripts, on the
// run's one QCoreApplication.

#include "BenchQtSupport.h"

#include "qtvalue/QtValue.h"
#include "scripting/ScriptHost.h"
#include "scripting/SessionLuaAPI.h"
#include "scripting/TaskManager.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QObject>

namespace oscbench {

class BenchScriptHost : public ScriptHost
{
public:
    BenchScriptHost() : session(1)
    {
        qtApp();
        QtValue::registerMetaTypes();
        // The echo and result lines would go to the console otherwise.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        api = new SessionLuaAPI(&session);
        ScriptHost::install(this);
        QObject::connect(&manager, &TaskManager::taskFinished, &context,
                         [this](int id, const QtValue&) { lastFinished = id; });
    }
    ~BenchScriptHost()
    {
        manager.abortAll();
        ScriptHost::withdraw(this);
    }
    BenchScriptHost(const BenchScriptHost&) = delete;
    BenchScriptHost& operator=(const BenchScriptHost&) = delete;

    QObject* guiContext() override { return &context; }
    Session* getSession(int id) override { return id == 1 ? &session : nullptr; }
    Session* acquireSession(int id) override
    {
        if (id != 1)
            return nullptr;
        session.lifetimeLock().lockForRead();
        return &session;
    }
    TaskManager* taskManager() const override { return const_cast<TaskManager*>(&manager); }

    // Runs events until the task has ended.
    void waitFor(int taskId)
    {
        while (lastFinished != taskId)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    QObject context;
    Session session;
    TaskManager manager;
    SessionLuaAPI* api = nullptr;
    int lastFinished = 0;
};

// The one host of the run, made on first use.
inline BenchScriptHost& scriptHost()
{
    static BenchScriptHost instance;
    return instance;
}

} // namespace oscbench
