#pragma once

// The application of a staged QML test run, started as the program starts
// it but without its main window, in a home and a program folder of the
// run's own:
//
//  - the environment: a private HOME (XDG folder variables cleared) and
//    XDG_RUNTIME_DIR, offscreen windows drawn by Qt Quick's software
//    renderer, no platform theme, the fonts of tests/support/fonts.conf
//    ("Segoe UI" is DejaVu Sans, "Courier New" Liberation Mono) at 96 dpi,
//    no message box waiting for a user;
//  - the program folder, laid out as an installed portable copy: prefs/ and
//    docs/ of the program's data, then tests/data/program (db/ui-test.tdb,
//    the user's guide, credits/, a writable app.nvd, which makes the folder
//    the configuration folder), and packs/devtest (tests/data/packs/devtest);
//  - the program's names, icon theme and style, and Application start-up up
//    to the main window (Application::initializeServices) over that folder;
//  - recorders in place of the desktop: URLs handed to it (through
//    platform::openUrl and QDesktopServices, which Qt.openUrlExternally
//    uses) and file-browser requests (platform::showInFileBrowser);
//  - a serial port list of the test's choosing in place of the machine's
//    (platform::listSerialPorts): COM3 and COM10 unless the test sets
//    another, so that no test sees, or opens, a real port;
//  - the devices tests connect to (StagedDevices), stopped at the end.
//
// One per process, made in main before the QApplication. The run ends with
// finish(): shut-down as the program's (sessions told to close and waited
// for, the settings written back, the log closed).

#include "tests/support/ScopedEnvironment.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <list>
#include <memory>

class Application;
class StagedDevices;

// Receives the desktop's URL requests (QDesktopServices handlers call a slot).
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QStringList urls() const;
    void clear();

public slots:
    void openUrl(const QUrl& url);

private:
    mutable QMutex m_mutex;
    QStringList m_urls;
};

class StagedProgram
{
public:
    struct FileBrowserCall {
        QString path; // native separators, as the program passed it
        bool selectItem = false;
    };

    // Sets the environment; before the QApplication exists.
    StagedProgram();
    ~StagedProgram();
    StagedProgram(const StagedProgram&) = delete;
    StagedProgram& operator=(const StagedProgram&) = delete;

    // The one made by main, or null in a run that is not staged.
    static StagedProgram* current();

    // Stages the program folder and starts the application. False, with
    // errorString naming what is missing, when anything failed.
    bool start();
    QString errorString() const { return m_error; }

    // Shut-down; what goes wrong in it fails the run (a stray message).
    void finish();

    Application* application() const { return m_application; }
    QString programFolder() const;
    QString homeFolder() const { return m_home.path(); }
    StagedDevices& devices() { return *m_devices; }

    // The serial ports the program sees from now on (its port lists
    // refresh on their own timers).
    void setSerialPorts(const QStringList& ports);

    // What the desktop was asked, in order; cleared on request.
    QStringList openedUrls() const;
    QList<FileBrowserCall> fileBrowserCalls() const;
    void clearRecords();

    // The fixture folder tests/data.
    static QString testData();

private:
    bool stageFolder();
    void installRecorders();
    void removeRecorders();
    void logFontMatches();

    TemporaryHome m_home;
    std::list<ScopedVariable> m_variables; // a list: the variables never move
    QString m_error;
    Application* m_application = nullptr;
    std::unique_ptr<StagedDevices> m_devices;
    UrlRecorder m_urlRecorder;
    mutable QMutex m_recordMutex;
    QList<FileBrowserCall> m_fileBrowserCalls;
    QStringList m_serialPorts{QStringLiteral("COM3"), QStringLiteral("COM10")}; // under m_recordMutex
    bool m_recording = false;
};
