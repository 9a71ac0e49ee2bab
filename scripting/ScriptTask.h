#pragma once

// The QML element through which the user interface runs one Lua task at a
// time on a session and follows it: a parameter control writes a value with
// it, a tool button runs a tool function, a status item resets an alarm.
// It refuses a second task until its first has finished, and exposes the
// task's state and result as properties. GUI thread only.

#include "core/value/Value.h"
#include "qtvalue/QtValue.h"
#include "session/Session.h"
#include "session/TelemetryParameter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class ScriptTask : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Session* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(int taskId READ taskId NOTIFY taskIdChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QVariant result READ result NOTIFY resultChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY resultChanged)
    Q_PROPERTY(int verbosity READ verbosity WRITE setVerbosity NOTIFY verbosityChanged)

public:
    // The log attributes of the element's tasks: a script's lines, not
    // journaled.
    static constexpr uint kTaskAttributes = 0x10000004;
    static constexpr int kDefaultVerbosity = 4;

    explicit ScriptTask(QObject* parent = nullptr);

    Session* session() const { return m_session; }
    void setSession(Session* session);
    bool running() const { return m_running; }
    int taskId() const { return m_taskId; }
    // A session is set and no task of the element is pending or running.
    bool ready() const { return m_session && m_taskId == 0; }
    // The last task's result as QML sees it.
    QVariant result() const;
    // The same as a value.
    const kest::Value& resultValue() const { return m_result; }
    // How the last task failed (its error's message, else its code's text);
    // empty when it did not fail or none ran.
    QString errorText() const;
    int verbosity() const { return m_verbosity; }
    void setVerbosity(int verbosity);

    // Runs code as a task named taskName; the code receives the arguments
    // before the first invalid one as "...". False, with nothing run, without
    // a session, while a task of the element is pending or running, for an
    // empty code, or when the session's engine refused the task.
    Q_INVOKABLE bool runScript(const QString& taskName, const QString& code, const QVariant& arg1 = QVariant(),
                               const QVariant& arg2 = QVariant(), const QVariant& arg3 = QVariant(),
                               const QVariant& arg4 = QVariant(), const QVariant& arg5 = QVariant(),
                               const QVariant& arg6 = QVariant(), const QVariant& arg7 = QVariant(),
                               const QVariant& arg8 = QVariant(), const QVariant& arg9 = QVariant(),
                               const QVariant& arg10 = QVariant(), const QVariant& arg11 = QVariant(),
                               const QVariant& arg12 = QVariant(), const QVariant& arg13 = QVariant(),
                               const QVariant& arg14 = QVariant(), const QVariant& arg15 = QVariant(),
                               const QVariant& arg16 = QVariant());
    // Asks the element's running task to abort, as the console's
    // task.kill does: the task ends with the error "Task [id] aborted".
    // False when no task of the element runs.
    Q_INVOKABLE bool abort();
    // The parameter found by name in the session's telemetry; false without
    // a session, telemetry or such parameter. Declared before the pointer
    // form: QML takes the last of two overloads that match a call equally
    // well, and on Qt 6.4 a parameter object matches the pointer no better
    // than the text; a name still matches the text better.
    Q_INVOKABLE bool setParameter(const QString& parameter, const QVariant& value);
    // Writes the value to the device parameter of that name with the task
    // "device:setParam(...)" named after it; false for no parameter or a
    // read-only one, and as runScript.
    Q_INVOKABLE bool setParameter(TelemetryParameter* parameter, const QVariant& value);
    // The typed text (with the parameter's units added when it names none)
    // parsed by parseParameterText, then written as setParameter does.
    Q_INVOKABLE bool setParameterFromText(TelemetryParameter* parameter, const QString& text);

    // A parameter value typed as text: true/on, false/off, 0x hexadecimal,
    // quoted text, a number with units in brackets, a float, an integer, or
    // else the text itself. The text is taken as it is (not trimmed).
    static kest::Value parseParameterText(const QString& text);

signals:
    void sessionChanged();
    void runningChanged();
    void taskIdChanged();
    void readyChanged();
    void resultChanged();
    void verbosityChanged();
    void started();
    void finished();

private:
    void onTaskStarted(int taskId);
    void onTaskFinished(int taskId, const QtValue& result);

    QPointer<Session> m_session;
    bool m_running = false;
    int m_taskId = 0;
    kest::Value m_result;
    int m_verbosity = kDefaultVerbosity;
};
