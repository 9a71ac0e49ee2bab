#pragma once

// The singleton "TestHelper" of the test-only QML module "OscillariumTest"
// 1.0: what a QML test of a staged run (StagedProgram.h) sets up and reads
// beside the pages it tests. Sessions of every kind (a page of the program
// or a test page, a telemetry file, a device on a simulator or on the
// scripted interface), telemetries with chosen parameters, series of chosen
// points, session variables, settings, session-log rows, application-log
// lines, and what the desktop was asked to open; pointer events Qt Quick
// Test cannot send, a clock for animations that moves only when told, the
// font height of Theme.em, and the folder a test keeps its pictures in. A
// call that fails returns null, false or an
// empty value and leaves its reason in lastError, so that a test can name it:
//
//     var session = TestHelper.simulatorSession("nimb")
//     verify(session, TestHelper.lastError)
//
// GUI thread only.

#include "session/Session.h"
#include "session/Telemetry.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QList>
#include <QMimeData>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class Application;
class RxLine;
class ManualAnimationClock;
class QQuickItem;
class QJSEngine;
class QQmlEngine;
class StagedProgram;
Q_MOC_INCLUDE(<QQuickItem>)

class TestHelper : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString programFolder READ programFolder CONSTANT)
    Q_PROPERTY(QString homeFolder READ homeFolder CONSTANT)
    Q_PROPERTY(QString artifactsFolder READ artifactsFolder CONSTANT)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)

public:
    explicit TestHelper(QObject* parent = nullptr);
    ~TestHelper() override;
    static TestHelper* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    QString programFolder() const;
    QString homeFolder() const;
    // Where a test keeps what it leaves for review (pictures): the folder
    // OSC_TEST_ARTIFACTS names, made when missing; empty without it.
    QString artifactsFolder() const;
    QString lastError() const { return m_lastError; }

    // A fixture file below tests/data ("telemetry/x.otdb").
    Q_INVOKABLE QString fixture(const QString& relativePath) const;

    // ---- sessions; each is listed and visible, and the application owns it ----
    // The start page's session, made by start-up (id 1).
    Q_INVOKABLE Session* startSession() const;
    // The listed session with that id.
    Q_INVOKABLE Session* session(int id) const;
    // A session for a page: one of the program's ("TabStart.qml") or a test
    // page of this module ("TestTabPlain.qml"), both under "/qml/tabs/".
    Q_INVOKABLE Session* addSession(const QString& title, const QString& qmlSource, bool closable = true);
    // Gives a listed session another tab title, as a reconnection or a
    // script does.
    Q_INVOKABLE void retitleSession(Session* session, const QString& title);
    // A file session for a telemetry file, as a drop or the file dialog opens
    // it; the file opens in the background (fileIsOpening).
    Q_INVOKABLE Session* openFileSession(const QString& path);
    // A device session for an address, as the start page opens it.
    Q_INVOKABLE Session* deviceSession(const QString& address, int detectHint, bool useFactoryMode = false);
    // A simulator of the personality ("nimb", "tarn", "t3", "tessel3",
    // "terminal") with the simulator's options, and a device session on it
    // with the personality's hint. It connects in the background.
    Q_INVOKABLE Session* simulatorSession(const QString& personality, const QStringList& options = {});
    // The running simulator's address, and the one behind a session.
    Q_INVOKABLE QString startSimulator(const QString& personality, const QStringList& options = {});
    // A simulator on a socat pty pair: the /dev/ name of the pty the program
    // opens, its address, to which a device session adds the line settings
    // ("/dev/pts/7:57600,8N1").
    Q_INVOKABLE QString startPtySimulator(const QString& personality, const QStringList& options = {});
    // The detect hint that opens a device of the personality; 0 for none.
    Q_INVOKABLE int detectHint(const QString& personality) const;
    // Every byte the simulator at that address has received so far, as
    // hexadecimal pairs with a blank between them ("61 62 63").
    Q_INVOKABLE QString receivedByDevice(const QString& address);
    // The "request" events of the simulator at that address so far, in
    // order, each as its event object ("body", "text", ...).
    Q_INVOKABLE QVariantList simulatorRequests(const QString& address);
    Q_INVOKABLE bool stopSimulator(const QString& address);
    // A local address nobody listens on, "127.0.0.1:<port>", whose port
    // stays free for a simulator started on it later: it lies below the
    // kernel's ephemeral range, from which other simulators and outgoing
    // connections take theirs. Empty, with lastError, when none is free.
    Q_INVOKABLE QString unusedLocalAddress();
    // lrzsz's rx behind a gate on a socat pty (tests/device/RxLine.h), in
    // place of any earlier one: the /dev/ name of the pty the program opens;
    // empty, with lastError, when it did not start. rxOptions go before the
    // file name ("-c" for the CRC-16 start).
    Q_INVOKABLE QString startRxPeer(const QStringList& rxOptions = {});
    // Lets rx start after delayMs, from a thread of its own: the sender
    // must be listening by then.
    Q_INVOKABLE bool openRxGateAfter(int delayMs);
    // rx's exit status, or -1 while it runs (or without one).
    Q_INVOKABLE int rxExitStatus() const;
    // The bytes rx wrote to its file, as receivedByDevice gives them.
    Q_INVOKABLE QString rxReceived() const;
    // Sends a control object to the session's simulator (tests/sim/README.md)
    // and gives its answer (empty on none).
    Q_INVOKABLE QVariantMap controlSimulator(const QString& address, const QVariantMap& command);
    // A device session on the scripted interface: setup may hold
    // "initializeResult" (bool), "record" ("named", "unnamed", "none"),
    // "type" (the record's product type, "scripted" unless given),
    // "defineParameters" (bool: Freq, Level, Secret), "parameters" (a list
    // of {name, value, readonly, private, timeSeries, format}),
    // "serveWhileBuilding" (bool: each connection attempt lasts until
    // releaseScript()) and "holdUpload" (bool: a firmware upload reads the
    // silent line until it is aborted) for the next interfaces built; a
    // release not yet taken is dropped. Every call the interfaces get is in
    // scriptCalls().
    Q_INVOKABLE Session* scriptedSession(const QVariantMap& setup = {});
    Q_INVOKABLE QStringList scriptCalls() const;
    // The device of a scripted session changes parameters and tells the
    // session, as a poll result would: values is {name: value}; a text value
    // is read as typed text ("4[Hz]", "true", "0x1F").
    Q_INVOKABLE bool publishDeviceValues(Session* session, const QVariantMap& values);
    // The device of a scripted session starts an operation (as an upload
    // does): it reports the progress fractions in turn, then waits for
    // releaseScript() and ends, failed unless success. Runs in the port's
    // thread; this returns once it is queued.
    Q_INVOKABLE bool startScriptedOperation(Session* session, const QString& name, bool blocking,
                                            const QVariantList& fractions, bool success);
    // Lets a waiting scripted operation or upload go on.
    Q_INVOKABLE void releaseScript();

    // ---- telemetry ----
    // A telemetry with the device record (texts), captured from address, set
    // as the session's own; the session owns it (a previous one is deleted).
    Q_INVOKABLE Telemetry* addTelemetry(Session* session, const QVariantMap& record = {},
                                        const QString& address = QString());
    // A parameter of the telemetry: shape holds "name", "type" ("number",
    // "text", "boolean" or a value type code), "units" ("[mV]": the units
    // shown), "scale", "readonly" (default true), "format" and "value".
    Q_INVOKABLE TelemetryParameter* addParameter(Telemetry* telemetry, const QVariantMap& shape);
    // The telemetry's parameter of that name.
    Q_INVOKABLE TelemetryParameter* parameter(Telemetry* telemetry, const QString& name) const;
    // Sets a value of a parameter of a telemetry made here (a text is read
    // as typed text).
    Q_INVOKABLE bool setParameterValue(TelemetryParameter* parameter, const QVariant& value);
    // The telemetry's file and start, as storing it or opening a file sets
    // them: path ("" for none) and start (a Date; anything else leaves no
    // valid start).
    Q_INVOKABLE bool setTelemetryFile(Telemetry* telemetry, const QString& path, const QVariant& start);
    // Deletes the session's telemetry with every parameter of it, as a new
    // capture or file does.
    Q_INVOKABLE void deleteTelemetry(Session* session);
    // The telemetry has sampled for that many seconds since its start, as
    // the polls of a capture that long would have told it.
    Q_INVOKABLE bool setCaptureLength(Telemetry* telemetry, double seconds);
    // A session without a device port (a test page's) reports its device
    // connected or not, as a port would: the state the status items and the
    // tool lists read, with the device record of its telemetry. Refused for
    // a session with a port, whose state the port keeps. Set it back to
    // false before the session closes: a closing session disconnects the
    // port it believes connected.
    Q_INVOKABLE bool setDeviceConnected(Session* session, bool connected);

    // ---- series of chosen points, outside any telemetry ----
    // The points are Qt.point values or [x, y] pairs in increasing x; the
    // start date is 1970-01-01 00:00 UTC plus startMs. The helper keeps
    // each series until clearSeries().
    Q_INVOKABLE TelemetrySeries* addSeries(const QVariantList& points, double startMs = 0);
    // count points from x = x0 in steps of dx, with y = y0 + k * dy.
    Q_INVOKABLE TelemetrySeries* addRampSeries(int count, double x0, double dx, double y0, double dy);
    // NaN gives an invalid date.
    Q_INVOKABLE void setSeriesStartDate(TelemetrySeries* series, double ms);
    // The time series of a parameter of a telemetry made here, with the
    // points (as addSeries takes them); its telemetry owns it.
    Q_INVOKABLE TelemetrySeries* addParameterSeries(TelemetryParameter* parameter, const QVariantList& points);
    // Deletes every series made here; plots that showed one drop it.
    Q_INVOKABLE void clearSeries();

    // ---- the device database ----
    // Adds a variant of an entry to the default segment, where sessions of
    // types no pack serves (the scripted interface's "scripted") look:
    // filters is {tag: filter text}, value a map. The database only grows:
    // a filter on the session's "address" keeps an entry to one session.
    Q_INVOKABLE bool addDeviceEntry(const QString& name, const QVariantMap& filters, const QVariantMap& value);

    // ---- session variables, settings, the session log ----
    Q_INVOKABLE QVariant sessionVar(Session* session, const QString& name) const;
    Q_INVOKABLE void setSessionVar(Session* session, const QString& name, const QVariant& value);
    Q_INVOKABLE QVariant setting(const QString& key) const;
    // The value in force afterwards.
    Q_INVOKABLE QVariant setSetting(const QString& key, const QVariant& value);
    // The rows of the session's log, oldest first: {text, attributes,
    // verbosity, error}.
    Q_INVOKABLE QVariantList sessionLogRows(Session* session) const;
    // Appends a row as the device or a script would.
    Q_INVOKABLE void appendSessionLog(Session* session, const QString& text, int attributes, int verbosity);
    // Replaces the log's rows, as an opened file does: each row {text,
    // attributes, verbosity, time}, time in milliseconds after start.
    Q_INVOKABLE bool loadSessionLog(Session* session, const QDateTime& start, const QVariantList& rows);

    // ---- messages ----
    // For the rest of the running test function, warnings and error
    // messages matching the pattern are expected, however many come (a
    // script error's traceback lines, the error of a file that fails to
    // load); ignoreWarning() expects one warning each.
    Q_INVOKABLE void expectWarnings(const QRegularExpression& pattern);

    // ---- device-support packs ----
    // From now on the application's install question is answered by
    // `install` without a box, and each install's outcome is recorded
    // instead of shown; both lists start empty.
    Q_INVOKABLE void answerPackQuestions(bool install);
    // The questions asked since, oldest first: each a list of offers
    // {name, version, description, source, unpackedBytes}.
    Q_INVOKABLE QVariantList packQuestions() const;
    // The outcomes: {source, name, version, success, text}, in order (an
    // archive refused unasked: named by its file name, without version).
    Q_INVOKABLE QVariantList packReports() const;
    // Rebuilds the application's pack list as start-up does, from the
    // "packs" folder of programFolder alone; an empty text takes the
    // program's own folders again.
    Q_INVOKABLE bool refreshPacks(const QString& programFolder);
    // A zip archive of the entries, each [name, text], in order, written by
    // python3's zipfile (names stored exactly as given).
    Q_INVOKABLE bool makeZip(const QString& archive, const QVariantList& entries);

    // ---- the application log ----
    // A mark at its current end; the lines written since a mark.
    Q_INVOKABLE double appLogMark() const;
    Q_INVOKABLE QStringList appLogLinesSince(double mark) const;

    // ---- the desktop ----
    // The URLs handed to it, in order (platform::openUrl, Qt.openUrlExternally).
    Q_INVOKABLE QStringList openedUrls() const;
    // The file-browser requests: {path, selectItem}.
    Q_INVOKABLE QVariantList fileBrowserCalls() const;
    Q_INVOKABLE void clearDesktopRecords();

    // Whether the machine counts as online from now on (platform::isOnline):
    // true or false; anything else puts the system's own answer back.
    Q_INVOKABLE void setOnline(const QVariant& online);

    // ---- the machine ----
    // The serial ports the program's port lists show from their next
    // refresh on (every 2000 ms); COM3 and COM10 until a test sets others.
    Q_INVOKABLE void setSerialPorts(const QStringList& ports);

    // ---- keys ----
    // Types the text into the item's window, one key press and release per
    // character, back to back: no event of the program's runs in between,
    // as when a typist is faster than the program. Letters and digits get
    // their keys, anything else the key of no name. False without a window.
    Q_INVOKABLE bool typeFast(QQuickItem* item, const QString& text);

    // ---- the clipboard ----
    Q_INVOKABLE QString clipboardText() const;
    Q_INVOKABLE void setClipboardText(const QString& text);
    // The size of the clipboard's image; an empty size while it holds none.
    Q_INVOKABLE QSize clipboardImageSize() const;
    Q_INVOKABLE void clearClipboard();

    // ---- files ----
    // The text of a file (UTF-8); empty, with lastError, when it cannot be read.
    Q_INVOKABLE QString readTextFile(const QString& path);
    // A copy of a file (missing folders made, an existing target replaced);
    // false, with lastError, when it could not be made.
    Q_INVOKABLE bool copyFile(const QString& from, const QString& to);
    // False, with lastError, when the file was there and stays.
    Q_INVOKABLE bool removeFile(const QString& path);
    // Writes the text (UTF-8) as the whole file, making its folder; false,
    // with lastError, when that fails.
    Q_INVOKABLE bool writeTextFile(const QString& path, const QString& text);
    // The file made or cut to that many bytes; what it grows by is a hole
    // (a sparse file) where the file system allows.
    Q_INVOKABLE bool resizeFile(const QString& path, double bytes);
    // Writes bytes given as hexadecimal pairs ("61 62", blanks optional) as
    // the whole file; false, with lastError, when that fails.
    Q_INVOKABLE bool writeBinaryFile(const QString& path, const QString& hex);
    // The bytes of a file as hexadecimal pairs with a blank between them.
    Q_INVOKABLE QString fileHex(const QString& path);
    // Makes a folder with its missing parents.
    Q_INVOKABLE bool makeFolder(const QString& path);
    Q_INVOKABLE bool fileExists(const QString& path) const;
    // The files and folders below a folder (folders end in "/"), as paths
    // relative to it, sorted; empty for a missing folder.
    Q_INVOKABLE QStringList listFolder(const QString& path) const;

    // ---- programs ----
    // Runs a program (sqlite3, zip, cp) to its end, at most 30 s: {exitCode,
    // output (standard output), errors (standard error)}; exitCode -1 with
    // lastError when it did not start or end.
    Q_INVOKABLE QVariantMap runProgram(const QString& program, const QStringList& arguments,
                                       const QString& workingFolder = QString());
    // Starts a program that keeps running (python3 -u -m http.server) and
    // gives its number; -1 with lastError when it did not start. The helper
    // ends what is still running when it goes.
    Q_INVOKABLE int startProgram(const QString& program, const QStringList& arguments);
    // What the program wrote so far: {output, errors, running}.
    Q_INVOKABLE QVariantMap programOutput(int program);
    // Ends the program (kill) and waits for it.
    Q_INVOKABLE void stopProgram(int program);

    // ---- drag and drop, as the desktop delivers it to a window ----
    // A drag enters the window at a point (window coordinates) carrying
    // data {urls: [file URLs]} or {text: "..."}; true when the window took
    // it. The drag goes on until dragLeave or drop.
    Q_INVOKABLE bool dragEnter(QQuickWindow* window, const QPointF& at, const QVariantMap& data);
    Q_INVOKABLE void dragLeave(QQuickWindow* window);
    // The drag ends in a drop at the point; true when the window took it.
    Q_INVOKABLE bool drop(QQuickWindow* window, const QPointF& at);

    // ---- printing ----
    // From now on the program's print manager takes path as the user's
    // answer to its PDF file dialog (an empty path: the user cancels), and
    // each question it asked is in printRequests(): {title, path,
    // nameFilters}. False before start-up has made the manager.
    Q_INVOKABLE bool answerPrintDialogs(const QString& path);
    Q_INVOKABLE QVariantList printRequests() const;

    // ---- save dialogs (the widget dialog of SaveFileDialog), worked as a user works them ----
    // The save dialog on screen: {title, folder (the folder it shows), name
    // (the name field's text), accept (the accept button's text, without
    // its "&"), acceptEnabled}; an empty map, with lastError, while none
    // shows.
    Q_INVOKABLE QVariantMap shownSaveDialog();
    // Types text into the name field of the save dialog on screen, in place
    // of what it holds, and presses Enter. False, with lastError, while none
    // shows, and for the name of an existing file (the dialog would ask
    // about replacing it, and wait).
    Q_INVOKABLE bool typeIntoSaveDialog(const QString& text);
    // Presses Escape in the save dialog on screen (its Cancel); false, with
    // lastError, while none shows.
    Q_INVOKABLE bool cancelSaveDialog();

    // ---- pictures ----
    // The whole screen, every window on it (a native menu too), saved as an
    // image file; false, with lastError, when it cannot be written.
    Q_INVOKABLE bool saveScreen(const QString& path);

    // The size of an image (a grab result's image); an empty size for a null one.
    Q_INVOKABLE QSize imageSize(const QImage& image) const { return image.size(); }
    // The share of the pixels in rect of the image (a grab result's image)
    // that have exactly the colour; 0 for an empty rect or a null image.
    Q_INVOKABLE double imageColorShare(const QImage& image, const QRect& rect, const QColor& color) const;

    // ---- objects made in the background ----
    // Makes every object still being made in the background (the pages of
    // the tab frame's asynchronous loader); true when none is left. It
    // gives up when no object has been finished for the time (waitLimitMs
    // of it: more in a sanitized build). A test that opens pages calls it
    // before its windows go, or the engine drops them half made.
    Q_INVOKABLE bool finishIncubation(int timeoutMs = 10000);
    // The same for an engine; the number of objects left.
    static int incubateAll(QQmlEngine* engine, int stallMs);
    // The limit of a wait that takes plainMs in a plain build on an idle
    // machine (WaitLimit.h): for a test's own tryCompare or waitForRendering.
    Q_INVOKABLE int waitLimit(int plainMs) const;

    // ---- fonts ----
    // What the font resolves to here: {family, fixedPitch, pointSize, pixelSize}.
    Q_INVOKABLE QVariantMap fontInfo(const QFont& font) const;
    // The font's average character width, as QFontMetricsF measures it.
    Q_INVOKABLE double averageCharWidth(const QFont& font) const;
    // Theme.em measures with this font height from now on; 0 gives the
    // font's own back. Sizes bound before keep their values.
    Q_INVOKABLE void setEmFontHeight(double height);

    // ---- input and animations ----
    // One mouse event ("press", "move" or "release") at (x, y) of item, sent
    // to its window with the fractions kept (Qt Quick Test rounds to whole
    // pixels); buttons are those held after the event.
    Q_INVOKABLE void sendMouse(QQuickItem* item, const QString& type, double x, double y, int button, int buttons);
    // One wheel event at (x, y) of item, as a trackpad (pixelDelta) or a
    // wheel (angleDelta) makes it.
    Q_INVOKABLE void sendWheel(QQuickItem* item, double x, double y, const QPoint& pixelDelta,
                               const QPoint& angleDelta);
    // One event of a drag from outside the program, as a file manager
    // makes it: type "enter" (a new drag carrying the URLs, offering copy,
    // move and link), "move", "drop" (of that drag, at (x, y) of item) or
    // "leave", sent to item's window. Qt Quick's own Drag cannot carry URLs
    // to a DropArea. The answer: {accepted, action} (the drop action the
    // window chose, a Qt.DropAction).
    Q_INVOKABLE QVariantMap sendDrag(QQuickItem* item, const QString& type, double x, double y,
                                     const QStringList& urls = {});
    // From now on the animations move only by stepAnimations(ms), until
    // releaseAnimations().
    Q_INVOKABLE void holdAnimations();
    Q_INVOKABLE void stepAnimations(int ms);
    Q_INVOKABLE void releaseAnimations();

    // ---- pictures ----
    // tests/artifacts/<name> of the build tree, made when missing.
    Q_INVOKABLE QString artifactFolder(const QString& name) const;

signals:
    void lastErrorChanged();

private:
    // The stage, or null with lastError set.
    StagedProgram* stage(const char* what);
    Application* application(const char* what);
    void fail(const QString& reason);
    Session* listed(int id, const QString& what);
    // The points of a list of Qt.point values or [x, y] pairs; false, with
    // lastError, for anything else.
    bool pointsOf(const QVariantList& points, QList<QPointF>& out, const char* what);

    QString m_lastError;
    QList<QPointer<TelemetrySeries>> m_series;
    bool m_onlineSet = false;
    // The programs of startProgram, with what they wrote so far.
    struct RunningProgram;
    std::vector<std::unique_ptr<RunningProgram>> m_programs;
    std::unique_ptr<ManualAnimationClock> m_clock;
    std::unique_ptr<QMimeData> m_dragData; // the data of the drag going on
    std::unique_ptr<RxLine> m_rx;
    QVariantList m_printRequests;
};
