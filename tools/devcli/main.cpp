// devcli: opens one device address through a real device port, prints what
// the port reports (state texts, the device record, the parameter
// definitions, polled values) and runs the requests of its command line in
// order. Exit status: 0 connected and no request gave an error value, 1 the
// connect failed, 2 bad arguments, 3 a request gave an error value.

#include "app/ProgramStart.h"
#include "device/DeviceCreators.h"
#include "device/DevicePort.h"
#include "device/ValueTable.h"
#include "platform/NumberFormat.h"
#include "qtvalue/QtValue.h"
#include "tools/devcli/Arguments.h"
#include "device/families/DeviceFamilies.h"
#include "tools/devcli/JsonOutput.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Bounds on every wait: a connect (detection may scan serial settings), one
// request, and the port's end.
constexpr int kConnectLimitMs = 180000;
constexpr int kStopLimitMs = 15000;

class Printer
{
public:
    explicit Printer(bool json) : m_json(json) {}

    // One line: {"key": value} as JSON, "key: value" as text.
    void line(const QString& key, const QJsonValue& value) { print(QJsonObject{{key, value}}, key, value); }
    // A request and its result: {"command": TEXT, "reply": VALUE}.
    void pair(const QString& key, const QString& name, const QString& resultKey, const QJsonValue& result)
    {
        print(QJsonObject{{key, name}, {resultKey, result}}, key + QLatin1Char(' ') + name, result);
    }

private:
    void print(const QJsonObject& object, const QString& label, const QJsonValue& value)
    {
        QByteArray text;
        if (m_json) {
            text = QJsonDocument(object).toJson(QJsonDocument::Compact);
        } else {
            QByteArray shown;
            if (value.isString())
                shown = value.toString().toUtf8();
            else if (value.isObject())
                shown = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
            else if (value.isArray())
                shown = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
            else
                shown = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
            text = label.toUtf8() + ": " + shown;
        }
        std::fputs(text.constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    bool m_json;
};

// Aborts the port's transaction when a request outlives its bound.
class Watchdog
{
public:
    Watchdog(DevicePort* port, int limitMs) : m_port(port), m_limitMs(limitMs), m_thread([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_wake.wait_for(lock, std::chrono::milliseconds(m_limitMs), [this] { return m_done; }))
            m_port->abort();
    }

    DevicePort* m_port;
    int m_limitMs;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

// Runs the event loop until done says so or the time is up; false on the
// time.
template <class Done>
bool waitUntil(Done done, int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// What the port emitted while a request ran reaches the printer first.
void drainSignals() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

} // namespace

int main(int argc, char** argv)
{
    // The program's names, so that the tool finds the user's configuration
    // folder, settings and packs where the program keeps them.
    ProgramStart::setProgramNames();
    QCoreApplication app(argc, argv);
    platform::useCNumberFormat();
    QStringList words = QCoreApplication::arguments();
    words.removeFirst();
    devcli::Arguments arguments;
    QString error;
    if (!devcli::parseArguments(words, arguments, error)) {
        std::fprintf(stderr, "devcli: %s\n%s\n", qPrintable(error), qPrintable(devcli::usage()));
        return 2;
    }

    QtValue::registerMetaTypes();
    const ToolEnvironment environment;
    registerDeviceFamilies(installedDeviceCreators());
    Printer printer(arguments.json);

    auto values = QSharedPointer<ValueTable>(new ValueTable);
    if (!arguments.passwordVariable.isEmpty())
        values->setValue(QStringLiteral("connection.password"),
                         QtValue::fromByteArray(qgetenv(arguments.passwordVariable.toLocal8Bit().constData())));
    auto* port = new DevicePort(values, arguments.address, arguments.hint, arguments.factory);
    // The port sets "connection.logComms" from the preferences as it is
    // made; the flag wins over them. Nothing has been read yet: the connect
    // is queued below.
    if (arguments.logComms)
        values->setValue(QStringLiteral("connection.logComms"), kest::Value(true));
    QThread* portThread = port->thread();
    QObject receiver;
    bool connected = false;
    bool ended = false; // the connect failed, or the device went
    QObject::connect(port, &DevicePort::stateChanged, &receiver,
                     [&printer](const QString& state) { printer.line(QStringLiteral("state"), state); });
    QObject::connect(port, &DevicePort::stateError, &receiver,
                     [&printer](const QString& text) { printer.line(QStringLiteral("stateError"), text); });
    QObject::connect(port, &DevicePort::connected, &receiver, [&] {
        connected = true;
        printer.line(QStringLiteral("connected"), true);
    });
    QObject::connect(port, &DevicePort::disconnected, &receiver, [&] {
        ended = true;
        printer.line(QStringLiteral("disconnected"), true);
    });
    QObject::connect(port, &DevicePort::valuesUpdated, &receiver,
                     [&printer](const QDateTime&, const QStringList& names, const QList<QtValue>& updated) {
                         QJsonObject object;
                         for (qsizetype i = 0; i < names.size() && i < updated.size(); ++i)
                             object.insert(names.at(i), devcli::toJson(updated.at(i).value()));
                         printer.line(QStringLiteral("values"), object);
                     });
    QObject::connect(port, &DevicePort::announcement, &receiver, [&printer](const QByteArray& text) {
        printer.line(QStringLiteral("announcement"), QString::fromLatin1(text));
    });
    QObject::connect(port, &DevicePort::logEntry, &receiver,
                     [](const QString& text, uint, int) { std::fprintf(stderr, "%s\n", qPrintable(text)); });

    QMetaObject::invokeMethod(
        port, [port] { port->connectDevice(); }, Qt::QueuedConnection);
    const bool settled = waitUntil([&] { return connected || ended; }, kConnectLimitMs);
    // A connect that fails reports disconnected; one that hangs is given up.
    int status = 0;
    if (!connected) {
        if (!settled)
            printer.line(QStringLiteral("stateError"), QStringLiteral("Connect timed out"));
        status = 1;
    } else {
        printer.line(QStringLiteral("record"), devcli::toJson(port->deviceInfo()));
        if (arguments.params) {
            QJsonArray list;
            for (const ParameterDefinition& definition : port->parameters())
                list.append(devcli::parameterJson(definition));
            printer.line(QStringLiteral("parameters"), list);
        }
        for (const devcli::Request& request : arguments.requests) {
            kest::Value result;
            {
                Watchdog watchdog(port, int(arguments.abortAfterSeconds * 1000));
                switch (request.kind) {
                case devcli::Request::Poll:
                    port->poll(QString());
                    break;
                case devcli::Request::Command:
                    result = port->command(request.name.toUtf8(), {});
                    break;
                case devcli::Request::Meta:
                    result = port->metaCommand(request.name.toUtf8(), request.arguments);
                    break;
                case devcli::Request::Set:
                    result = port->setParameter(request.name, QtValue::fromVariant(request.arguments.value(0)));
                    break;
                }
            }
            drainSignals();
            if (result.isError())
                status = 3;
            switch (request.kind) {
            case devcli::Request::Poll:
                break;
            case devcli::Request::Command:
                printer.pair(QStringLiteral("command"), request.name, QStringLiteral("reply"), devcli::toJson(result));
                break;
            case devcli::Request::Meta:
                printer.pair(QStringLiteral("meta"), request.name, QStringLiteral("result"), devcli::toJson(result));
                break;
            case devcli::Request::Set:
                printer.pair(QStringLiteral("set"), request.name, QStringLiteral("result"), devcli::toJson(result));
                break;
            }
        }
        if (arguments.timeoutSeconds > 0)
            waitUntil([&] { return ended; }, int(arguments.timeoutSeconds * 1000));
    }

    port->stop();
    if (!portThread->wait(QDeadlineTimer(kStopLimitMs))) {
        std::fprintf(stderr, "devcli: the device port did not end\n");
        std::fflush(nullptr);
        std::_Exit(status == 0 ? 1 : status);
    }
    drainSignals();
    delete portThread;
    return status;
}
