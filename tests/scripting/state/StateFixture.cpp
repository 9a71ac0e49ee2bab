#include "StateFixture.h"

#include "session/SessionLog.h"

#include <QSignalSpy>

void PrintTo(const LogLine& line, std::ostream* os)
{
    *os << "{\"" << line.text.toStdString() << "\", 0x" << std::hex << line.attributes << std::dec << ", "
        << line.verbosity << "}";
}

SessionState::SessionState()
{
    QtValue::registerMetaTypes();
    host.manager = &manager;
    session = host.addSession(1);
    api = new SessionLuaAPI(session);
    QObject::connect(&manager, &TaskManager::taskFinished,
                     [this](int id, const QtValue& result) { finished.insert(id, result.value()); });
}

SessionState::~SessionState()
{
    manager.abortAll();
    EXPECT_TRUE(waitUntil([&] { return manager.rowCount() == 0; }));
    // The result lines of the last tasks are queued to the host's context.
    QCoreApplication::processEvents();
}

SessionLuaAPI* SessionState::addSession(int id) { return new SessionLuaAPI(host.addSession(id)); }

kest::Value SessionState::run(const QString& code, const QList<kest::Value>& args)
{
    const int id = api->execute(QStringLiteral("test"), code, args, 0x10000004, 1);
    if (id == 0)
        return {};
    return finish(id);
}

kest::Value SessionState::finish(int taskId)
{
    EXPECT_TRUE(waitUntil([&] { return finished.contains(taskId); })) << "task " << taskId;
    // The result line is queued before the end; let it arrive.
    QCoreApplication::processEvents();
    return finished.value(taskId);
}

QList<LogLine> SessionState::lines(int first) const
{
    QList<LogLine> out;
    const LogEntryVector& entries = session->log()->entries();
    for (int i = first; i < entries.size(); ++i)
        out.append({entries.at(i).text, entries.at(i).attributes, entries.at(i).verbosity});
    return out;
}

std::string textOf(const kest::Value& value) { return value.isString() ? std::string(value.chars()) : std::string(); }
