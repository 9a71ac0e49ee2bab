#include "TestHelper.h"

#include "app/AppLog.h"
#include "app/Application.h"
#include "app/PathSupport.h"
#include "app/settings/Preferences.h"
#include "core/value/Status.h"
#include "device/DeviceConnection.h"
#include "device/DeviceKind.h"
#include "device/DevicePort.h"
#include "device/LogEntry.h"
#include "platform/Connectivity.h"
#include "qtvalue/QtValue.h"
#include "scripting/ScriptTask.h"
#include "session/SessionLog.h"
#include "app/Theme.h"
#include "app/print/PrintManager.h"
#include "tests/charts/ParamsFixture.h"
#include "tests/device/RxLine.h"
#include "tests/support/ManualAnimationClock.h"
#include "tests/support/QmlWarnings.h"
#include "tests/support/SimProcess.h"
#include "tests/support/StagedDevices.h"
#include "tests/support/StagedProgram.h"
#include "tests/support/WaitLimit.h"

#include <QClipboard>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace {

// A value as a test writes it: a text is read as the user types it into a
// parameter field ("4[Hz]", "true", "0x1F", "\"quoted\""), anything else
// as it is.
kest::Value typedValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return ScriptTask::parseParameterText(value.toString());
    return QtValue::fromVariant(value);
}

QVariantMap sessionLogRow(const LogEntry& entry)
{
    return {{QStringLiteral("text"), entry.text},
            {QStringLiteral("attributes"), entry.attributes},
            {QStringLiteral("verbosity"), entry.verbosity},
            {QStringLiteral("error"), (entry.attributes & LogAttributes::Error) != 0}};
}

int valueTypeNamed(const QString& name)
{
    if (name == QLatin1String("text"))
        return kest::Value::TypeString;
    if (name == QLatin1String("boolean"))
        return kest::Value::TypeBoolean;
    if (name.isEmpty() || name == QLatin1String("number"))
        return kest::Value::TypeNumber;
    // A code of its own, as a device or a file may give one.
    bool isCode = false;
    const int code = name.toInt(&isCode);
    return isCode && code >= 0 ? code : -1;
}

// The units of a unit text such as "[mV]"; empty text, no units.
bool unitsNamed(const QString& text, kest::Unit& units)
{
    if (text.isEmpty())
        return true;
    const QByteArray one = "1" + text.toUtf8();
    const kest::Value quantity = kest::Value::parseNumber(one.constData(), int(one.size()));
    if (!quantity.isVector())
        return false;
    units = quantity.vectorUnit();
    return true;
}

} // namespace

TestHelper::TestHelper(QObject* parent) : QObject(parent) {}

struct TestHelper::RunningProgram {
    QProcess process;
    QByteArray output;
    QByteArray errors;
};

TestHelper::~TestHelper()
{
    for (int i = 0; i < int(m_programs.size()); ++i)
        stopProgram(i);
    clearSeries();
    releaseAnimations();
    if (m_onlineSet)
        platform::setConnectivityProbe(nullptr);
}

TestHelper* TestHelper::create(QQmlEngine*, QJSEngine*) { return new TestHelper; }

void TestHelper::fail(const QString& reason)
{
    m_lastError = reason;
    emit lastErrorChanged();
}

StagedProgram* TestHelper::stage(const char* what)
{
    StagedProgram* staged = StagedProgram::current();
    if (!staged)
        fail(QStringLiteral("%1: the run is not staged (osc_add_qml_test ... STAGED)").arg(QLatin1String(what)));
    return staged;
}

Application* TestHelper::application(const char* what)
{
    StagedProgram* staged = stage(what);
    return staged ? staged->application() : nullptr;
}

QString TestHelper::programFolder() const
{
    const StagedProgram* staged = StagedProgram::current();
    return staged ? staged->programFolder() : QString();
}

QString TestHelper::homeFolder() const
{
    const StagedProgram* staged = StagedProgram::current();
    return staged ? staged->homeFolder() : QString();
}

QString TestHelper::artifactsFolder() const
{
    const QString folder = qEnvironmentVariable("OSC_TEST_ARTIFACTS");
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return QString();
    return folder;
}

QString TestHelper::fixture(const QString& relativePath) const
{
    return StagedProgram::testData() + QLatin1Char('/') + relativePath;
}

// ---- sessions ----

Session* TestHelper::listed(int id, const QString& what)
{
    Application* app = application("session");
    if (!app)
        return nullptr;
    Session* found = app->getSession(id);
    if (!found)
        fail(what);
    return found;
}

Session* TestHelper::startSession() const
{
    const StagedProgram* staged = StagedProgram::current();
    return staged && staged->application() ? staged->application()->getSession(1) : nullptr;
}

Session* TestHelper::session(int id) const
{
    const StagedProgram* staged = StagedProgram::current();
    return staged && staged->application() ? staged->application()->getSession(id) : nullptr;
}

Session* TestHelper::addSession(const QString& title, const QString& qmlSource, bool closable)
{
    Application* app = application("addSession");
    if (!app)
        return nullptr;
    Session* made = app->createSession(title, qmlSource, closable);
    made->setVisible(true);
    return app->addSession(made);
}

void TestHelper::retitleSession(Session* session, const QString& title)
{
    if (!session) {
        fail(QStringLiteral("retitleSession: no session"));
        return;
    }
    session->setTitle(title);
}

Session* TestHelper::openFileSession(const QString& path)
{
    Application* app = application("openFileSession");
    if (!app)
        return nullptr;
    if (!QFileInfo(path).isFile()) {
        fail(QStringLiteral("openFileSession: no file %1").arg(path));
        return nullptr;
    }
    const int id = app->openFile(QUrl::fromLocalFile(path));
    return listed(id, QStringLiteral("openFileSession: no session for %1").arg(path));
}

Session* TestHelper::deviceSession(const QString& address, int detectHint, bool useFactoryMode)
{
    Application* app = application("deviceSession");
    if (!app)
        return nullptr;
    const int id = app->openDevice(address, uint(detectHint), useFactoryMode, true);
    return listed(id, QStringLiteral("deviceSession: no session for %1").arg(address));
}

QString TestHelper::startSimulator(const QString& personality, const QStringList& options)
{
    StagedProgram* staged = stage("startSimulator");
    if (!staged)
        return QString();
    QString error;
    const QString address = staged->devices().startSimulator(personality, options, error);
    if (address.isEmpty())
        fail(error);
    return address;
}

QString TestHelper::startPtySimulator(const QString& personality, const QStringList& options)
{
    StagedProgram* staged = stage("startPtySimulator");
    if (!staged)
        return QString();
    QString error;
    const QString address = staged->devices().startSimulator(personality, options, error, true);
    if (address.isEmpty())
        fail(error);
    return address;
}

QString TestHelper::unusedLocalAddress()
{
    int ephemeralLow = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> bounds = range.readAll().simplified().split(' ');
        bool ok = false;
        const int low = bounds.value(0).toInt(&ok);
        if (ok && low > 0)
            ephemeralLow = low;
    }
    constexpr int kFirst = 20000;
    if (ephemeralLow <= kFirst) {
        fail(QStringLiteral("unusedLocalAddress: the ephemeral ports start at %1").arg(ephemeralLow));
        return QString();
    }
    // A random start keeps parallel test runs apart.
    const int span = ephemeralLow - kFirst;
    const int start = int(QRandomGenerator::global()->bounded(span));
    for (int i = 0; i < span; ++i) {
        const quint16 port = quint16(kFirst + (start + i) % span);
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return QStringLiteral("127.0.0.1:%1").arg(port);
    }
    fail(QStringLiteral("unusedLocalAddress: no free port below %1").arg(ephemeralLow));
    return QString();
}

int TestHelper::detectHint(const QString& personality) const { return int(StagedDevices::hintOf(personality)); }

QString TestHelper::receivedByDevice(const QString& address)
{
    StagedProgram* staged = stage("receivedByDevice");
    SimProcess* simulator = staged ? staged->devices().simulator(address) : nullptr;
    if (!simulator) {
        fail(QStringLiteral("receivedByDevice: no simulator at %1").arg(address));
        return QString();
    }
    return QString::fromLatin1(simulator->receivedByDevice().toHex(' '));
}

QString TestHelper::startRxPeer(const QStringList& rxOptions)
{
    m_rx.reset();
    auto rx = std::make_unique<RxLine>();
    if (!rx->start(rxOptions)) {
        fail(QStringLiteral("startRxPeer: %1").arg(rx->errorString()));
        return QString();
    }
    m_rx = std::move(rx);
    return m_rx->devicePath();
}

bool TestHelper::openRxGateAfter(int delayMs)
{
    if (!m_rx) {
        fail(QStringLiteral("openRxGateAfter: no rx peer"));
        return false;
    }
    m_rx->openGateAfter(delayMs);
    return true;
}

int TestHelper::rxExitStatus() const { return m_rx ? m_rx->waitForRx(0) : -1; }

QString TestHelper::rxReceived() const { return m_rx ? QString::fromLatin1(m_rx->received().toHex(' ')) : QString(); }

QVariantList TestHelper::simulatorRequests(const QString& address)
{
    StagedProgram* staged = stage("simulatorRequests");
    SimProcess* simulator = staged ? staged->devices().simulator(address) : nullptr;
    if (!simulator) {
        fail(QStringLiteral("simulatorRequests: no simulator at %1").arg(address));
        return {};
    }
    // After a round trip every request already sent has its event.
    simulator->control(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("sync")}});
    QVariantList requests;
    for (const QJsonObject& event : simulator->events()) {
        if (event.value(QStringLiteral("event")).toString() == QLatin1String("request"))
            requests.append(event.toVariantMap());
    }
    return requests;
}

Session* TestHelper::simulatorSession(const QString& personality, const QStringList& options)
{
    const unsigned hint = StagedDevices::hintOf(personality);
    if (hint == 0) {
        fail(QStringLiteral("simulatorSession: no personality %1").arg(personality));
        return nullptr;
    }
    const QString address = startSimulator(personality, options);
    return address.isEmpty() ? nullptr : deviceSession(address, int(hint));
}

bool TestHelper::stopSimulator(const QString& address)
{
    StagedProgram* staged = stage("stopSimulator");
    if (!staged)
        return false;
    if (!staged->devices().stopSimulator(address)) {
        fail(QStringLiteral("stopSimulator: %1 did not stop").arg(address));
        return false;
    }
    return true;
}

QVariantMap TestHelper::controlSimulator(const QString& address, const QVariantMap& command)
{
    StagedProgram* staged = stage("controlSimulator");
    SimProcess* simulator = staged ? staged->devices().simulator(address) : nullptr;
    if (!simulator) {
        fail(QStringLiteral("controlSimulator: no simulator at %1").arg(address));
        return {};
    }
    const std::optional<QJsonObject> answer = simulator->control(QJsonObject::fromVariantMap(command));
    if (!answer) {
        fail(QStringLiteral("controlSimulator: no answer from %1").arg(address));
        return {};
    }
    return answer->toVariantMap();
}

Session* TestHelper::scriptedSession(const QVariantMap& setup)
{
    StagedProgram* staged = stage("scriptedSession");
    if (!staged)
        return nullptr;
    InterfaceScript& script = staged->devices().script();
    script.initializeResult = setup.value(QStringLiteral("initializeResult"), true).toBool();
    script.defineParameters = setup.value(QStringLiteral("defineParameters"), true).toBool();
    const QString record = setup.value(QStringLiteral("record"), QStringLiteral("named")).toString();
    if (record == QLatin1String("named")) {
        script.record = InterfaceScript::Record::Named;
    } else if (record == QLatin1String("unnamed")) {
        script.record = InterfaceScript::Record::WithoutName;
    } else if (record == QLatin1String("none")) {
        script.record = InterfaceScript::Record::None;
    } else {
        fail(QStringLiteral("scriptedSession: no record kind %1").arg(record));
        return nullptr;
    }
    script.type = setup.value(QStringLiteral("type"), QStringLiteral("scripted")).toString().toUtf8();
    script.serveWhileBuilding = setup.value(QStringLiteral("serveWhileBuilding"), false).toBool();
    // A release nobody took would end the next held attempt or operation
    // at once.
    script.release = false;
    script.upload = nullptr;
    if (setup.value(QStringLiteral("holdUpload"), false).toBool()) {
        // Only the abort flag ends the read: the upload lasts until then.
        script.upload = [](ScriptedInterface& unit, const QList<QVariant>&) {
            unit.script().note(QStringLiteral("uploading"));
            QByteArray bytes;
            unit.connection()->read(bytes, 1, 60000);
            return unit.connection()->isAborted()
                       ? kest::Value::makeError(kest::StatusInvalidOperation, "Upload aborted")
                       : kest::Value(true);
        };
    }
    script.extraParameters.clear();
    for (const QVariant& item : setup.value(QStringLiteral("parameters")).toList()) {
        const QVariantMap shape = item.toMap();
        ParameterDefinition definition;
        definition.name = shape.value(QStringLiteral("name")).toString().toUtf8();
        if (definition.name.isEmpty()) {
            fail(QStringLiteral("scriptedSession: a parameter without a name"));
            return nullptr;
        }
        definition.value = typedValue(shape.value(QStringLiteral("value"), 0));
        definition.archetype = definition.value;
        definition.valueType = definition.value.type();
        definition.displayUnits = definition.value;
        definition.readonly = shape.value(QStringLiteral("readonly"), true).toBool();
        definition.isPrivate = shape.value(QStringLiteral("private"), false).toBool();
        definition.timeSeries = shape.value(QStringLiteral("timeSeries"), false).toBool();
        definition.format = shape.value(QStringLiteral("format")).toString();
        script.extraParameters.append(definition);
    }
    QString error;
    const QString address = staged->devices().scriptedLine(error);
    if (address.isEmpty()) {
        fail(error);
        return nullptr;
    }
    return deviceSession(address, int(DeviceKind::Terminal));
}

QStringList TestHelper::scriptCalls() const
{
    StagedProgram* staged = StagedProgram::current();
    return staged ? staged->devices().script().calls() : QStringList();
}

bool TestHelper::publishDeviceValues(Session* session, const QVariantMap& values)
{
    if (!session) {
        fail(QStringLiteral("publishDeviceValues: no session"));
        return false;
    }
    QList<QVariant> arguments;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        arguments << it.key() << QVariant::fromValue(QtValue(typedValue(it.value())));
    kest::Value result;
    const bool called = session->callPort(
        [&](DevicePort& port) { result = port.metaCommand(QByteArrayLiteral("publish"), arguments); });
    if (!called || !result.toBool(false)) {
        fail(QStringLiteral("publishDeviceValues: the session's device published nothing (%1)")
                 .arg(called ? QtValue::toDisplayString(result) : QStringLiteral("no port")));
        return false;
    }
    return true;
}

bool TestHelper::startScriptedOperation(Session* session, const QString& name, bool blocking,
                                        const QVariantList& fractions, bool success)
{
    DevicePort* port = session ? session->device()->port() : nullptr;
    if (!port) {
        fail(QStringLiteral("startScriptedOperation: no device port"));
        return false;
    }
    const QList<QVariant> arguments{name, blocking, fractions, success};
    // Queued: the operation waits in the port's thread for its release.
    QMetaObject::invokeMethod(
        port, [port, arguments] { port->metaCommand(QByteArrayLiteral("operate"), arguments); }, Qt::QueuedConnection);
    return true;
}

void TestHelper::releaseScript()
{
    if (StagedProgram* staged = stage("releaseScript"))
        staged->devices().script().release = true;
}

// ---- the device database ----

bool TestHelper::addDeviceEntry(const QString& name, const QVariantMap& filters, const QVariantMap& value)
{
    Application* app = application("addDeviceEntry");
    if (!app)
        return false;
    if (name.isEmpty()) {
        fail(QStringLiteral("addDeviceEntry: no entry name"));
        return false;
    }
    TagDB::Tags tags;
    for (auto it = filters.cbegin(); it != filters.cend(); ++it)
        tags.emplace(it.key().toStdString(), it.value().toString().toStdString());
    app->tagDB().add("", name.toStdString(), tags, QtValue::fromVariant(value));
    return true;
}

// ---- telemetry ----

Telemetry* TestHelper::addTelemetry(Session* session, const QVariantMap& record, const QString& address)
{
    if (!session) {
        fail(QStringLiteral("addTelemetry: no session"));
        return nullptr;
    }
    std::unique_ptr<Telemetry> made = paramsfixture::telemetry(QtValue::fromVariant(record));
    Telemetry* telemetry = made.release();
    telemetry->setAddress(address);
    session->setTelemetry(telemetry);
    return telemetry;
}

bool TestHelper::setTelemetryFile(Telemetry* telemetry, const QString& path, const QVariant& start)
{
    if (!telemetry) {
        fail(QStringLiteral("setTelemetryFile: no telemetry"));
        return false;
    }
    telemetry->setPath(path);
    telemetry->setStartTime(start.typeId() == QMetaType::QDateTime ? start.toDateTime() : QDateTime());
    return true;
}

TelemetryParameter* TestHelper::addParameter(Telemetry* telemetry, const QVariantMap& shape)
{
    if (!telemetry) {
        fail(QStringLiteral("addParameter: no telemetry"));
        return nullptr;
    }
    paramsfixture::ParameterShape parameter;
    parameter.name = shape.value(QStringLiteral("name")).toString().toUtf8();
    parameter.valueType = valueTypeNamed(shape.value(QStringLiteral("type")).toString());
    parameter.readonly = shape.value(QStringLiteral("readonly"), true).toBool();
    parameter.scale = shape.value(QStringLiteral("scale"), 1.0).toDouble();
    parameter.displayFormat = shape.value(QStringLiteral("format")).toString();
    const QString units = shape.value(QStringLiteral("units")).toString();
    if (parameter.name.isEmpty() || parameter.valueType < 0 || !unitsNamed(units, parameter.units)) {
        fail(QStringLiteral("addParameter: name, type or units not understood: %1")
                 .arg(QStringList(shape.keys()).join(QLatin1Char(','))));
        return nullptr;
    }
    const QVariant value = shape.value(QStringLiteral("value"));
    TelemetryParameter* added =
        paramsfixture::addParameter(*telemetry, parameter, value.isValid() ? typedValue(value) : kest::Value());
    if (!added)
        fail(QStringLiteral("addParameter: %1 is taken").arg(QString::fromUtf8(parameter.name)));
    return added;
}

TelemetryParameter* TestHelper::parameter(Telemetry* telemetry, const QString& name) const
{
    return telemetry ? telemetry->findParameterByName(name.toUtf8()) : nullptr;
}

bool TestHelper::setParameterValue(TelemetryParameter* parameter, const QVariant& value)
{
    if (!parameter) {
        fail(QStringLiteral("setParameterValue: no parameter"));
        return false;
    }
    parameter->setHistoricValue(typedValue(value));
    return true;
}

void TestHelper::deleteTelemetry(Session* session)
{
    if (session)
        session->setTelemetry(nullptr);
}

bool TestHelper::setCaptureLength(Telemetry* telemetry, double seconds)
{
    if (!telemetry || !(seconds >= 0)) {
        fail(QStringLiteral("setCaptureLength: no telemetry, or no length"));
        return false;
    }
    if (!telemetry->startTime().isValid())
        telemetry->setStartTime(QDateTime::currentDateTimeUtc());
    telemetry->setSampleMark(telemetry->startTime().addMSecs(qint64(seconds * 1000.0)));
    emit telemetry->captureLengthChanged();
    return true;
}

bool TestHelper::setDeviceConnected(Session* session, bool connected)
{
    if (!session || session->device()->port()) {
        fail(QStringLiteral("setDeviceConnected: no session, or one with a device port"));
        return false;
    }
    session->device()->setConnected(connected);
    return true;
}

// ---- series of chosen points ----

bool TestHelper::pointsOf(const QVariantList& points, QList<QPointF>& out, const char* what)
{
    out.reserve(points.size());
    for (const QVariant& p : points) {
        if (p.typeId() == QMetaType::QPointF || p.typeId() == QMetaType::QPoint) {
            out.append(p.toPointF());
            continue;
        }
        const QVariantList pair = p.toList();
        if (pair.size() != 2) {
            fail(QStringLiteral("%1: a point is neither Qt.point nor [x, y]").arg(QLatin1String(what)));
            return false;
        }
        out.append(QPointF(pair.at(0).toDouble(), pair.at(1).toDouble()));
    }
    return true;
}

TelemetrySeries* TestHelper::addSeries(const QVariantList& points, double startMs)
{
    QList<QPointF> list;
    if (!pointsOf(points, list, "addSeries"))
        return nullptr;
    auto* made = new TelemetrySeries(this, int(m_series.size()) + 1, QStringLiteral("s"), kest::Unit(), list);
    made->setStartDate(QDateTime::fromMSecsSinceEpoch(qint64(startMs), Qt::UTC));
    m_series.append(made);
    return made;
}

TelemetrySeries* TestHelper::addRampSeries(int count, double x0, double dx, double y0, double dy)
{
    QVariantList points;
    points.reserve(count);
    for (int k = 0; k < count; ++k)
        points.append(QPointF(x0 + k * dx, y0 + k * dy));
    return addSeries(points);
}

void TestHelper::setSeriesStartDate(TelemetrySeries* series, double ms)
{
    if (series)
        series->setStartDate(std::isnan(ms) ? QDateTime() : QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC));
}

TelemetrySeries* TestHelper::addParameterSeries(TelemetryParameter* parameter, const QVariantList& points)
{
    Telemetry* telemetry = parameter ? parameter->telemetry() : nullptr;
    QList<QPointF> list;
    if (!telemetry) {
        fail(QStringLiteral("addParameterSeries: no parameter of a telemetry"));
        return nullptr;
    }
    if (!pointsOf(points, list, "addParameterSeries"))
        return nullptr;
    const int id = telemetry->addSeries(parameter->id(), 0, parameter->units(), list);
    if (id == 0) {
        fail(QStringLiteral("addParameterSeries: %1 has a series").arg(QString::fromUtf8(parameter->name())));
        return nullptr;
    }
    return telemetry->findSeries(id);
}

void TestHelper::clearSeries()
{
    for (const QPointer<TelemetrySeries>& series : std::as_const(m_series))
        delete series.data();
    m_series.clear();
}

// ---- session variables, settings, the session log ----

QVariant TestHelper::sessionVar(Session* session, const QString& name) const
{
    return session ? QtValue::toVariant(session->vars()->value(name)) : QVariant();
}

void TestHelper::setSessionVar(Session* session, const QString& name, const QVariant& value)
{
    if (!session) {
        fail(QStringLiteral("setSessionVar: no session"));
        return;
    }
    session->vars()->setValue(name, QtValue::fromVariant(value));
}

QVariant TestHelper::setting(const QString& key) const
{
    const Preferences* preferences = Preferences::instance();
    return preferences ? preferences->get(key) : QVariant();
}

QVariant TestHelper::setSetting(const QString& key, const QVariant& value)
{
    Preferences* preferences = Preferences::instance();
    if (!preferences) {
        fail(QStringLiteral("setSetting: no settings before start-up"));
        return QVariant();
    }
    return preferences->set(key, value);
}

QVariantList TestHelper::sessionLogRows(Session* session) const
{
    QVariantList rows;
    if (!session)
        return rows;
    for (const LogEntry& entry : session->log()->entries())
        rows.append(sessionLogRow(entry));
    return rows;
}

void TestHelper::appendSessionLog(Session* session, const QString& text, int attributes, int verbosity)
{
    if (!session) {
        fail(QStringLiteral("appendSessionLog: no session"));
        return;
    }
    session->log()->append(text, uint(attributes), verbosity);
}

bool TestHelper::loadSessionLog(Session* session, const QDateTime& start, const QVariantList& rows)
{
    if (!session || !start.isValid()) {
        fail(QStringLiteral("loadSessionLog: no session or no start time"));
        return false;
    }
    LogEntryVector entries;
    entries.reserve(rows.size());
    for (const QVariant& row : rows) {
        const QVariantMap shape = row.toMap();
        entries.append(LogEntry{shape.value(QStringLiteral("time")).toLongLong(),
                                shape.value(QStringLiteral("attributes")).toUInt(),
                                shape.value(QStringLiteral("verbosity"), LogVerbosity::Message).toInt(),
                                shape.value(QStringLiteral("text")).toString()});
    }
    session->log()->loadEntries(start.toUTC(), entries);
    return true;
}

// ---- messages ----

void TestHelper::expectWarnings(const QRegularExpression& pattern)
{
    if (!pattern.isValid()) {
        fail(QStringLiteral("expectWarnings: %1").arg(pattern.errorString()));
        return;
    }
    qmlwarnings::expect(pattern);
}

// ---- packs ----

namespace {

struct PackAnswers {
    bool install = false;
    QVariantList questions;
    QVariantList reports;
};

// Shared with the confirmer, which the application keeps beyond any helper.
std::shared_ptr<PackAnswers> packAnswers()
{
    static const std::shared_ptr<PackAnswers> answers = std::make_shared<PackAnswers>();
    return answers;
}

} // namespace

void TestHelper::answerPackQuestions(bool install)
{
    Application* app = application("answerPackQuestions");
    if (!app)
        return;
    const std::shared_ptr<PackAnswers> answers = packAnswers();
    answers->install = install;
    answers->questions.clear();
    answers->reports.clear();
    app->setPackConfirmer([answers](const QList<PackOffer>& offers) {
        QVariantList question;
        for (const PackOffer& offer : offers) {
            question.append(QVariantMap{{QStringLiteral("name"), offer.name},
                                        {QStringLiteral("version"), offer.version},
                                        {QStringLiteral("description"), offer.description},
                                        {QStringLiteral("source"), offer.source},
                                        {QStringLiteral("unpackedBytes"), double(offer.unpackedBytes)}});
        }
        answers->questions.append(QVariant(question));
        return answers->install;
    });
    app->setPackReporter([answers](const PackOffer& offer, bool success, const QString& text) {
        answers->reports.append(QVariantMap{{QStringLiteral("source"), offer.source},
                                            {QStringLiteral("name"), offer.name},
                                            {QStringLiteral("version"), offer.version},
                                            {QStringLiteral("success"), success},
                                            {QStringLiteral("text"), text}});
    });
}

QVariantList TestHelper::packQuestions() const { return packAnswers()->questions; }

QVariantList TestHelper::packReports() const { return packAnswers()->reports; }

bool TestHelper::refreshPacks(const QString& programFolder)
{
    Application* app = application("refreshPacks");
    if (!app || !app->packManager()) {
        if (app)
            fail(QStringLiteral("refreshPacks: no pack manager"));
        return false;
    }
    if (programFolder.isEmpty())
        app->packManager()->refresh();
    else
        app->packManager()->refresh({programFolder, programFolder, PathSupport::tdbFolder()});
    return true;
}

bool TestHelper::makeZip(const QString& archive, const QVariantList& entries)
{
    QJsonArray list;
    for (const QVariant& entry : entries) {
        const QVariantList pair = entry.toList();
        if (pair.size() != 2) {
            fail(QStringLiteral("makeZip: an entry is no [name, text]"));
            return false;
        }
        list.append(QJsonArray{pair[0].toString(), pair[1].toString()});
    }
    QDir().mkpath(QFileInfo(archive).absolutePath());
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QProcess zip;
    zip.setProcessChannelMode(QProcess::MergedChannels);
    zip.start(python, {QStringLiteral("-c"),
                       QStringLiteral("import json, sys, zipfile\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                      "    for name, text in json.load(sys.stdin):\n"
                                      "        z.writestr(name, text)\n"),
                       archive});
    zip.write(QJsonDocument(list).toJson());
    zip.closeWriteChannel();
    if (!zip.waitForFinished(30000) || zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0) {
        fail(QStringLiteral("makeZip: %1").arg(QString::fromLocal8Bit(zip.readAll())));
        return false;
    }
    return true;
}

// ---- the application log ----

double TestHelper::appLogMark() const { return double(QFileInfo(AppLog::logPath()).size()); }

QStringList TestHelper::appLogLinesSince(double mark) const
{
    QFile log(AppLog::logPath());
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text) || !log.seek(qint64(mark)))
        return {};
    QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// ---- the desktop ----

QStringList TestHelper::openedUrls() const
{
    const StagedProgram* staged = StagedProgram::current();
    return staged ? staged->openedUrls() : QStringList();
}

QVariantList TestHelper::fileBrowserCalls() const
{
    QVariantList calls;
    if (const StagedProgram* staged = StagedProgram::current()) {
        for (const StagedProgram::FileBrowserCall& call : staged->fileBrowserCalls())
            calls.append(
                QVariantMap{{QStringLiteral("path"), call.path}, {QStringLiteral("selectItem"), call.selectItem}});
    }
    return calls;
}

void TestHelper::clearDesktopRecords()
{
    if (StagedProgram* staged = StagedProgram::current())
        staged->clearRecords();
}

void TestHelper::setOnline(const QVariant& online)
{
    if (online.typeId() != QMetaType::Bool) {
        platform::setConnectivityProbe(nullptr);
        m_onlineSet = false;
        return;
    }
    const bool answer = online.toBool();
    platform::setConnectivityProbe([answer] { return answer; });
    m_onlineSet = true;
}

// ---- the machine ----

void TestHelper::setSerialPorts(const QStringList& ports)
{
    if (StagedProgram* staged = stage("setSerialPorts"))
        staged->setSerialPorts(ports);
}

// ---- files ----

bool TestHelper::writeBinaryFile(const QString& path, const QString& hex)
{
    QString digits = hex;
    digits.remove(QLatin1Char(' '));
    const auto bytes = QByteArray::fromHex(digits.toLatin1());
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        fail(QStringLiteral("writeBinaryFile: %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

QString TestHelper::fileHex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("fileHex: %1: %2").arg(path, file.errorString()));
        return QString();
    }
    return QString::fromLatin1(file.readAll().toHex(' '));
}

QString TestHelper::readTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("readTextFile: %1: %2").arg(path, file.errorString()));
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

bool TestHelper::copyFile(const QString& from, const QString& to)
{
    if (!QDir().mkpath(QFileInfo(to).absolutePath())) {
        fail(QStringLiteral("copyFile: no folder for %1").arg(to));
        return false;
    }
    QFile::remove(to);
    QFile source(from);
    if (!source.copy(to)) {
        fail(QStringLiteral("copyFile: %1 to %2: %3").arg(from, to, source.errorString()));
        return false;
    }
    return true;
}

bool TestHelper::removeFile(const QString& path)
{
    QFile file(path);
    if (file.exists() && !file.remove()) {
        fail(QStringLiteral("removeFile: %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// ---- programs ----

QVariantMap TestHelper::runProgram(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    QProcess process;
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    const QString command = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    if (!process.waitForStarted(30000)) {
        fail(QStringLiteral("runProgram: %1 did not start").arg(command));
        return {{QStringLiteral("exitCode"), -1}};
    }
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        fail(QStringLiteral("runProgram: %1 did not end").arg(command));
        return {{QStringLiteral("exitCode"), -1}};
    }
    return {{QStringLiteral("exitCode"), process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1},
            {QStringLiteral("output"), QString::fromLocal8Bit(process.readAllStandardOutput())},
            {QStringLiteral("errors"), QString::fromLocal8Bit(process.readAllStandardError())}};
}

int TestHelper::startProgram(const QString& program, const QStringList& arguments)
{
    auto running = std::make_unique<RunningProgram>();
    running->process.start(program, arguments);
    if (!running->process.waitForStarted(30000)) {
        fail(QStringLiteral("startProgram: %1 did not start").arg(program));
        return -1;
    }
    m_programs.push_back(std::move(running));
    return int(m_programs.size()) - 1;
}

QVariantMap TestHelper::programOutput(int program)
{
    if (program < 0 || program >= int(m_programs.size()) || !m_programs[size_t(program)]) {
        fail(QStringLiteral("programOutput: no program %1").arg(program));
        return {};
    }
    RunningProgram& running = *m_programs[size_t(program)];
    running.output += running.process.readAllStandardOutput();
    running.errors += running.process.readAllStandardError();
    return {{QStringLiteral("output"), QString::fromLocal8Bit(running.output)},
            {QStringLiteral("errors"), QString::fromLocal8Bit(running.errors)},
            {QStringLiteral("running"), running.process.state() != QProcess::NotRunning}};
}

void TestHelper::stopProgram(int program)
{
    if (program < 0 || program >= int(m_programs.size()) || !m_programs[size_t(program)])
        return;
    QProcess& process = m_programs[size_t(program)]->process;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(10000);
    }
    m_programs[size_t(program)].reset();
}

// ---- drag and drop ----

namespace {

constexpr Qt::DropActions kOfferedActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

} // namespace

bool TestHelper::dragEnter(QQuickWindow* window, const QPointF& at, const QVariantMap& data)
{
    if (!window) {
        fail(QStringLiteral("dragEnter: no window"));
        return false;
    }
    m_dragData = std::make_unique<QMimeData>();
    if (data.contains(QStringLiteral("urls"))) {
        QList<QUrl> urls;
        for (const QVariant& url : data.value(QStringLiteral("urls")).toList())
            urls.append(url.toUrl());
        m_dragData->setUrls(urls);
    }
    if (data.contains(QStringLiteral("text")))
        m_dragData->setText(data.value(QStringLiteral("text")).toString());
    QDragEnterEvent event(at.toPoint(), kOfferedActions, m_dragData.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
    return event.isAccepted();
}

void TestHelper::dragLeave(QQuickWindow* window)
{
    if (!window) {
        fail(QStringLiteral("dragLeave: no window"));
        return;
    }
    QDragLeaveEvent event;
    QCoreApplication::sendEvent(window, &event);
    m_dragData.reset();
}

bool TestHelper::drop(QQuickWindow* window, const QPointF& at)
{
    if (!window || !m_dragData) {
        fail(QStringLiteral("drop: no window or no drag going on"));
        return false;
    }
    QDropEvent event(at, kOfferedActions, m_dragData.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
    m_dragData.reset();
    return event.isAccepted();
}

// ---- keys ----

bool TestHelper::typeFast(QQuickItem* item, const QString& text)
{
    QQuickWindow* window = item ? item->window() : nullptr;
    if (!window) {
        fail(QStringLiteral("typeFast: no window"));
        return false;
    }
    for (const QChar c : text) {
        const QChar upper = c.toUpper();
        const int key = (upper >= QLatin1Char('A') && upper <= QLatin1Char('Z')) ||
                                (upper >= QLatin1Char('0') && upper <= QLatin1Char('9'))
                            ? upper.unicode()
                            : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
    }
    return true;
}

// ---- the clipboard ----

QString TestHelper::clipboardText() const { return QGuiApplication::clipboard()->text(); }

void TestHelper::setClipboardText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

QSize TestHelper::clipboardImageSize() const
{
    const QImage image = QGuiApplication::clipboard()->image();
    return image.isNull() ? QSize() : image.size();
}

void TestHelper::clearClipboard() { QGuiApplication::clipboard()->clear(); }

bool TestHelper::writeTextFile(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        fail(QStringLiteral("writeTextFile: %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool TestHelper::resizeFile(const QString& path, double bytes)
{
    QFile file(path);
    if (bytes < 0 || !QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::ReadWrite) ||
        !file.resize(qint64(bytes))) {
        fail(QStringLiteral("resizeFile: %1 to %2 bytes: %3").arg(path).arg(bytes).arg(file.errorString()));
        return false;
    }
    return true;
}

bool TestHelper::makeFolder(const QString& path)
{
    if (!QDir().mkpath(path)) {
        fail(QStringLiteral("makeFolder: %1").arg(path));
        return false;
    }
    return true;
}

QStringList TestHelper::listFolder(const QString& path) const
{
    QStringList found;
    const QDir root(path);
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        found.append(root.relativeFilePath(entry) + (it.fileInfo().isDir() ? QStringLiteral("/") : QString()));
    }
    found.sort();
    return found;
}

bool TestHelper::fileExists(const QString& path) const { return QFileInfo::exists(path); }

// ---- printing ----

bool TestHelper::answerPrintDialogs(const QString& path)
{
    Application* app = application("answerPrintDialogs");
    PrintManager* manager = app ? app->printManager() : nullptr;
    if (!manager) {
        fail(QStringLiteral("answerPrintDialogs: no print manager"));
        return false;
    }
    // The manager may outlive the helper: it then only answers.
    const QPointer<TestHelper> self(this);
    manager->setFileChooser([self, path](const platform::SaveFileRequest& request) {
        if (self)
            self->m_printRequests.append(QVariantMap{{QStringLiteral("title"), request.title},
                                                     {QStringLiteral("path"), request.path},
                                                     {QStringLiteral("nameFilters"), request.nameFilters}});
        return path;
    });
    return true;
}

QVariantList TestHelper::printRequests() const { return m_printRequests; }

// ---- pictures ----

int TestHelper::incubateAll(QQmlEngine* engine, int stallMs)
{
    QQmlIncubationController* incubation = engine ? engine->incubationController() : nullptr;
    if (!incubation)
        return 0;
    // Many pages take long on a busy machine: the limit counts from the
    // last object finished, so that only a stalled incubation gives up.
    int left = incubation->incubatingObjectCount();
    QDeadlineTimer deadline(waitLimitMs(stallMs));
    while (left > 0 && !deadline.hasExpired()) {
        incubation->incubateFor(20);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const int now = incubation->incubatingObjectCount();
        if (now < left)
            deadline.setRemainingTime(waitLimitMs(stallMs));
        left = now;
    }
    return left;
}

bool TestHelper::finishIncubation(int timeoutMs)
{
    const int left = incubateAll(qmlEngine(this), timeoutMs);
    if (left > 0) {
        fail(QStringLiteral("finishIncubation: %1 objects still being made").arg(left));
        return false;
    }
    return true;
}

int TestHelper::waitLimit(int plainMs) const { return waitLimitMs(plainMs); }

bool TestHelper::saveScreen(const QString& path)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(path)) {
        fail(QStringLiteral("saveScreen: cannot save the screen as %1").arg(path));
        return false;
    }
    return true;
}

double TestHelper::imageColorShare(const QImage& image, const QRect& rect, const QColor& color) const
{
    const QRect inside = rect.intersected(image.rect());
    if (inside.isEmpty())
        return 0.0;
    const QRgb wanted = color.rgba();
    qint64 matching = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (image.pixel(x, y) == wanted)
                ++matching;
        }
    }
    return double(matching) / (double(inside.width()) * inside.height());
}

// ---- fonts ----

QVariantMap TestHelper::fontInfo(const QFont& font) const
{
    const QFontInfo info(font);
    return {{QStringLiteral("family"), info.family()},
            {QStringLiteral("fixedPitch"), info.fixedPitch()},
            {QStringLiteral("pointSize"), info.pointSizeF()},
            {QStringLiteral("pixelSize"), info.pixelSize()}};
}

double TestHelper::averageCharWidth(const QFont& font) const { return QFontMetricsF(font).averageCharWidth(); }

void TestHelper::setEmFontHeight(double height) { Theme::setEmFontHeightForTesting(height); }

// ---- input and animations ----

void TestHelper::sendMouse(QQuickItem* item, const QString& type, double x, double y, int button, int buttons)
{
    if (!item || !item->window()) {
        fail(QStringLiteral("sendMouse: no item in a window"));
        return;
    }
    const QEvent::Type kind = type == QLatin1String("press")     ? QEvent::MouseButtonPress
                              : type == QLatin1String("release") ? QEvent::MouseButtonRelease
                                                                 : QEvent::MouseMove;
    const QPointF local(x, y);
    const QPointF scene = item->mapToScene(local);
    QMouseEvent event(kind, scene, scene, item->mapToGlobal(local), Qt::MouseButton(button), Qt::MouseButtons(buttons),
                      Qt::NoModifier);
    QCoreApplication::sendEvent(item->window(), &event);
}

void TestHelper::sendWheel(QQuickItem* item, double x, double y, const QPoint& pixelDelta, const QPoint& angleDelta)
{
    if (!item || !item->window()) {
        fail(QStringLiteral("sendWheel: no item in a window"));
        return;
    }
    const QPointF local(x, y);
    QWheelEvent event(item->mapToScene(local), item->mapToGlobal(local), pixelDelta, angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(item->window(), &event);
}

QVariantMap TestHelper::sendDrag(QQuickItem* item, const QString& type, double x, double y, const QStringList& urls)
{
    QQuickWindow* window = item ? item->window() : nullptr;
    if (!window) {
        fail(QStringLiteral("sendDrag: no item in a window"));
        return {};
    }
    const QPoint scene = item->mapToScene(QPointF(x, y)).toPoint();
    std::unique_ptr<QDropEvent> event;
    if (type == QLatin1String("enter")) {
        m_dragData = std::make_unique<QMimeData>();
        QList<QUrl> list;
        for (const QString& url : urls)
            list.append(QUrl(url));
        m_dragData->setUrls(list);
        event =
            std::make_unique<QDragEnterEvent>(scene, kOfferedActions, m_dragData.get(), Qt::LeftButton, Qt::NoModifier);
    } else if (type == QLatin1String("move") || type == QLatin1String("drop")) {
        if (!m_dragData) {
            fail(QStringLiteral("sendDrag: %1 without a drag").arg(type));
            return {};
        }
        if (type == QLatin1String("move"))
            event = std::make_unique<QDragMoveEvent>(scene, kOfferedActions, m_dragData.get(), Qt::LeftButton,
                                                     Qt::NoModifier);
        else
            event =
                std::make_unique<QDropEvent>(scene, kOfferedActions, m_dragData.get(), Qt::LeftButton, Qt::NoModifier);
    } else if (type == QLatin1String("leave")) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
        return {{QStringLiteral("accepted"), leave.isAccepted()}, {QStringLiteral("action"), int(Qt::IgnoreAction)}};
    } else {
        fail(QStringLiteral("sendDrag: no drag event %1").arg(type));
        return {};
    }
    // Not accepted until a receiver says so.
    event->ignore();
    QCoreApplication::sendEvent(window, event.get());
    return {{QStringLiteral("accepted"), event->isAccepted()}, {QStringLiteral("action"), int(event->dropAction())}};
}

void TestHelper::holdAnimations()
{
    if (m_clock)
        return;
    ManualAnimationClock::runQueuedCalls();
    m_clock = std::make_unique<ManualAnimationClock>();
    m_clock->install();
}

void TestHelper::stepAnimations(int ms)
{
    if (!m_clock) {
        fail(QStringLiteral("stepAnimations: the animations are not held"));
        return;
    }
    m_clock->step(ms);
}

void TestHelper::releaseAnimations()
{
    if (!m_clock)
        return;
    m_clock->uninstall();
    m_clock.reset();
}

// ---- pictures ----

QString TestHelper::artifactFolder(const QString& name) const
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString folder = QStringLiteral(OSC_TEST_ARTIFACTS) + QLatin1Char('/') + safe;
    QDir().mkpath(folder);
    return folder;
}
