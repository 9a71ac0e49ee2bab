// The documents the program folder holds for the Help menu and the About
// dialog, reached as a user reaches them in the program itself: Help > User
// Guide, the Start tab's "Open User's Guide" and About > Third-Party
// Software. The desktop's opener is a stand-in "xdg-open" first on the
// program's PATH (Qt's desktop services run it for local files) that writes
// down what it was asked to open; what it was given must exist: a PDF that
// pdfinfo reads, and a credits folder with the licences of what the program
// ships (every Qt library and every library of its own choice that the
// running program has loaded, and every font the guide embeds).

#include "tests/support/ProgramDriver.h"

#include <QDir>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QString kGuide = QStringLiteral("docs/Oscillarium-Software-Users-Guide-Lanthorn.pdf");

// The stand-in for the desktop's opener: each argument it is given becomes
// one line of its log.
class DesktopOpener
{
public:
    DesktopOpener()
    {
        const QString bin = m_folder.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile script(bin + QStringLiteral("/xdg-open"));
        if (!script.open(QIODevice::WriteOnly))
            return;
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$OSC_TEST_OPENED_LOG\"; done\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    bool isValid() const { return m_folder.isValid() && QFileInfo(bin() + QStringLiteral("/xdg-open")).isExecutable(); }
    QString bin() const { return m_folder.filePath(QStringLiteral("bin")); }
    QString log() const { return m_folder.filePath(QStringLiteral("opened.log")); }

    // The program's environment: the stand-in first on its PATH.
    QMap<QString, QString> environment() const
    {
        return {{QStringLiteral("PATH"), bin() + QLatin1Char(':') + qEnvironmentVariable("PATH")},
                {QStringLiteral("OSC_TEST_OPENED_LOG"), log()}};
    }

    // The URLs asked so far once there are `count`; what there is after the
    // time.
    QStringList waitForRequests(int count) const
    {
        QElapsedTimer clock;
        clock.start();
        QStringList requests;
        do {
            requests = readLines(log());
            if (requests.size() >= count)
                break;
            QThread::msleep(100);
        } while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs);
        return requests;
    }

private:
    QTemporaryDir m_folder;
};

QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        ADD_FAILURE() << program.toStdString() << " did not end";
        return QString();
    }
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

bool clickNode(ProgramDriver& driver, const QString& role, const QString& name)
{
    const std::optional<AccessibleNode> node = driver.waitForNode(role, name);
    return node && driver.click(node->centre());
}

// The local path a request names.
QString requestedPath(const QString& request) { return QDir::cleanPath(QUrl(request).toLocalFile()); }

// What pdfinfo reads of the file, by field; empty when it cannot read it.
QMap<QString, QString> pdfInfo(const QString& path)
{
    int status = -1;
    const QString text = run(QStringLiteral("pdfinfo"), {path}, &status);
    QMap<QString, QString> fields;
    if (status != 0)
        return fields;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            fields.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return fields;
}

void expectTheGuide(const QString& path)
{
    const QMap<QString, QString> info = pdfInfo(path);
    ASSERT_FALSE(info.isEmpty()) << "pdfinfo cannot read " << path.toStdString();
    EXPECT_EQ(info.value(QStringLiteral("Title")), QStringLiteral("Oscillarium User's Guide"));
    EXPECT_GE(info.value(QStringLiteral("Pages")).toInt(), 20) << "a stub, not the guide";
    const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    for (const char* chapter :
         {"Connecting a unit", "The device workspace and its charts", "Device tools", "Capture and telemetry files",
          "The console and scripts", "Device-support packs", "Preferences", "The device overview"})
        EXPECT_TRUE(text.contains(QLatin1String(chapter))) << "the guide has no chapter " << chapter;
}

// The index names a file and a Debian package per component, and the
// licence texts; every file it names is there and not empty.
void expectTheCredits(const QString& folder)
{
    const QString index = QString::fromUtf8(readAll(folder + QStringLiteral("/README.txt")));
    ASSERT_FALSE(index.isEmpty()) << "the credits have no index";
    const QRegularExpression named(QStringLiteral("(\\S+\\.txt)\\n\\s+Debian package (\\S+) (\\S+)"));
    int components = 0;
    for (auto it = named.globalMatch(index); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        ++components;
        EXPECT_GT(QFileInfo(folder + QLatin1Char('/') + match.captured(1)).size(), 0)
            << match.captured(1).toStdString();
    }
    EXPECT_GE(components, 10) << index.toStdString();
    const QRegularExpression licence(QStringLiteral("licenses/[A-Za-z0-9.+-]+\\.txt"));
    int licences = 0;
    for (auto it = licence.globalMatch(index); it.hasNext(); ++licences) {
        const QString file = it.next().captured(0);
        EXPECT_GT(QFileInfo(folder + QLatin1Char('/') + file).size(), 0) << file.toStdString();
    }
    EXPECT_GT(licences, 0) << "the licences the notices refer to are missing";
}

// The contents of the credits folder's files.
QSet<QByteArray> creditTexts(const QString& folder)
{
    QSet<QByteArray> texts;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        texts.insert(readAll(file.filePath()));
    return texts;
}

// The Debian package that holds each of the files (the files dpkg does not
// know are left out).
QMap<QString, QString> owningPackages(const QStringList& files)
{
    QMap<QString, QString> packages;
    if (files.isEmpty())
        return packages;
    // "package[:arch][, package...]: path" per line; a path of merged /usr
    // is found under the name the package gave it.
    QStringList asked = files;
    for (const QString& file : files) {
        if (file.startsWith(QLatin1String("/usr/lib/")))
            asked.append(file.mid(4));
    }
    for (const QString& line : run(QStringLiteral("dpkg"), QStringList{QStringLiteral("-S")} + asked).split('\n')) {
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        if (colon <= 0)
            continue;
        QString path = line.mid(colon + 2).trimmed();
        if (!files.contains(path))
            path = QStringLiteral("/usr") + path;
        const QString package = line.left(colon).split(QLatin1Char(',')).first().section(QLatin1Char(':'), 0, 0);
        packages.insert(path, package.trimmed());
    }
    return packages;
}

QString sourcePackage(const QString& package)
{
    static QMap<QString, QString> known;
    if (!known.contains(package)) {
        known.insert(package, run(QStringLiteral("dpkg-query"),
                                  {QStringLiteral("-W"), QStringLiteral("-f=${source:Package}"), package})
                                  .trimmed());
    }
    return known.value(package);
}

// The shared libraries the running program has loaded.
QStringList loadedLibraries(qint64 pid)
{
    QSet<QString> libraries;
    for (const QString& line : readLines(QStringLiteral("/proc/%1/maps").arg(pid))) {
        const QString path = line.section(QLatin1Char(' '), 5, -1, QString::SectionSkipEmpty);
        if (path.startsWith(QLatin1Char('/')) && path.contains(QLatin1String(".so")))
            libraries.insert(QFileInfo(path).canonicalFilePath());
    }
    libraries.remove(QString());
    return libraries.values();
}

// The libraries the program names itself (its own choice of libraries),
// by file name.
QSet<QString> neededLibraries(const QString& program)
{
    QSet<QString> needed;
    const QRegularExpression entry(QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]"));
    for (auto it = entry.globalMatch(run(QStringLiteral("readelf"), {QStringLiteral("-d"), program})); it.hasNext();)
        needed.insert(it.next().captured(1));
    return needed;
}

// Every library the program ships is credited with its package's licence:
// the Qt libraries and plugins it has loaded, and the libraries it names
// itself, but for the C and C++ runtime the system provides.
void expectLoadedLibrariesCredited(qint64 pid, const QString& program, const QSet<QByteArray>& credits)
{
    const QStringList loaded = loadedLibraries(pid);
    ASSERT_FALSE(loaded.isEmpty());
    const QSet<QString> needed = neededLibraries(program);
    ASSERT_FALSE(needed.isEmpty());
    QSet<QString> seenNeeded;
    const QMap<QString, QString> packages = owningPackages(loaded);
    QSet<QString> checked;
    for (const QString& library : loaded) {
        const QString package = packages.value(library);
        if (package.isEmpty())
            continue;
        QString soname;
        for (const QString& name : needed) {
            if (QFileInfo(library).fileName().startsWith(name))
                soname = name;
        }
        const QString source = sourcePackage(package);
        const bool runtime = source == QLatin1String("glibc") || source.startsWith(QLatin1String("gcc-"));
        if (!soname.isEmpty())
            seenNeeded.insert(soname);
        if (runtime || (soname.isEmpty() && !source.startsWith(QLatin1String("qt6-"))) || checked.contains(package))
            continue;
        checked.insert(package);
        const QByteArray licence = readAll(QStringLiteral("/usr/share/doc/%1/copyright").arg(package));
        ASSERT_FALSE(licence.isEmpty()) << package.toStdString();
        EXPECT_TRUE(credits.contains(licence))
            << library.toStdString() << " (" << package.toStdString() << ") is shipped but not credited";
    }
    // Qt's own and the program's libraries were all found.
    EXPECT_GE(checked.size(), 10);
    for (const char* own : {"liblua5.4.so.0", "libcminpack.so.1", "libsqlite3.so.0"})
        EXPECT_TRUE(seenNeeded.contains(QLatin1String(own))) << own << " was not loaded";
}

// The libraries the program loads only when first needed are shipped too:
// libzip, as the first pack archive is read. Loaded here to find its file.
void expectOnDemandLibrariesCredited(const QSet<QByteArray>& credits)
{
    for (const char* name : {"libzip.so.4"}) {
        QLibrary library(QString::fromLatin1(name));
        ASSERT_TRUE(library.load()) << name << ": " << library.errorString().toStdString();
        QString file;
        for (const QString& loaded : loadedLibraries(QCoreApplication::applicationPid())) {
            if (QFileInfo(loaded).fileName().startsWith(QLatin1String(name)))
                file = loaded;
        }
        ASSERT_FALSE(file.isEmpty()) << name;
        const QString package = owningPackages({file}).value(file);
        ASSERT_FALSE(package.isEmpty()) << file.toStdString();
        const QByteArray licence = readAll(QStringLiteral("/usr/share/doc/%1/copyright").arg(package));
        ASSERT_FALSE(licence.isEmpty()) << package.toStdString();
        EXPECT_TRUE(credits.contains(licence))
            << name << " (" << package.toStdString() << ") is shipped but not credited";
    }
}

// Every font the guide embeds is credited with its package's licence.
void expectGuideFontsCredited(const QString& guide, const QSet<QByteArray>& credits)
{
    QSet<QString> fonts;
    const QStringList rows = run(QStringLiteral("pdffonts"), {guide}).split(QLatin1Char('\n')).mid(2);
    for (const QString& row : rows) {
        const QString name = row.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        if (!name.isEmpty())
            fonts.insert(name.section(QLatin1Char('+'), -1)); // without a subset's prefix
    }
    ASSERT_FALSE(fonts.isEmpty()) << "the guide embeds no font";
    QMap<QString, QString> files;
    for (const QString& line :
         run(QStringLiteral("fc-list"), {QStringLiteral("--format"), QStringLiteral("%{postscriptname}\t%{file}\n")})
             .split(QLatin1Char('\n'))) {
        if (fonts.contains(line.section(QLatin1Char('\t'), 0, 0)))
            files.insert(line.section(QLatin1Char('\t'), 0, 0),
                         QFileInfo(line.section(QLatin1Char('\t'), 1)).canonicalFilePath());
    }
    const QMap<QString, QString> packages = owningPackages(files.values());
    for (const QString& font : fonts) {
        const QString package = packages.value(files.value(font));
        ASSERT_FALSE(package.isEmpty()) << "no package holds the font " << font.toStdString();
        EXPECT_TRUE(credits.contains(readAll(QStringLiteral("/usr/share/doc/%1/copyright").arg(package))))
            << "the guide's font " << font.toStdString() << " (" << package.toStdString() << ") is not credited";
    }
}

TEST(ProgramDocuments, TheHelpAndAboutLinksOpenFilesThatExist)
{
    DesktopOpener opener;
    ASSERT_TRUE(opener.isValid());
    ProgramDriver driver({.accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    const QString folder = QFileInfo(program).absolutePath();
    ASSERT_TRUE(driver.start(program, {}, opener.environment()));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    const QRect frame = driver.x().geometry(window);

    // Help > User Guide.
    ASSERT_TRUE(clickNode(driver, QStringLiteral("menu bar"), QStringLiteral("Help")));
    ASSERT_TRUE(clickNode(driver, QStringLiteral("menu item"), QStringLiteral("User Guide")));
    QStringList requests = opener.waitForRequests(1);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requestedPath(requests.at(0)), folder + QLatin1Char('/') + kGuide);

    // The Start tab's link to the same guide.
    ASSERT_TRUE(clickNode(driver, QStringLiteral("link"), QStringLiteral("Open User's Guide")));
    requests = opener.waitForRequests(2);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requestedPath(requests.at(1)), folder + QLatin1Char('/') + kGuide);

    // About > Third-Party Software.
    ASSERT_TRUE(clickNode(driver, QStringLiteral("menu bar"), QStringLiteral("Help")));
    ASSERT_TRUE(clickNode(driver, QStringLiteral("menu item"), QStringLiteral("About Oscillarium...")));
    ASSERT_TRUE(clickNode(driver, QStringLiteral("push button"), QStringLiteral("Third-Party Software")));
    requests = opener.waitForRequests(3);
    ASSERT_EQ(requests.size(), 3);
    const QString credits = requestedPath(requests.at(2));
    EXPECT_EQ(credits, folder + QStringLiteral("/credits"));
    driver.screenshot(QStringLiteral("about.png"), frame);

    expectTheGuide(requestedPath(requests.at(0)));
    expectTheCredits(credits);
    const QSet<QByteArray> texts = creditTexts(credits);
    expectLoadedLibrariesCredited(driver.processId(), program, texts);
    expectOnDemandLibrariesCredited(texts);
    expectGuideFontsCredited(requestedPath(requests.at(0)), texts);

    ASSERT_TRUE(clickNode(driver, QStringLiteral("push button"), QStringLiteral("Close")));
    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // Nothing more was asked of the desktop.
    EXPECT_EQ(opener.waitForRequests(3).size(), 3);
}

} // namespace
