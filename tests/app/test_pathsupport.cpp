#include "app/Application.h"
#include "app/PathSupport.h"
#include "app/settings/Preferences.h"
#include "core/nvdb/NVDB.h"
#include "platform/FileBrowser.h"

#include "tests/support/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

// Every test runs under a home folder of its own, so that the standard
// locations (Documents, the configuration folder) are known and empty.
class PathSupportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        QCoreApplication::setOrganizationName(QStringLiteral("Quellstar Technology"));
        QCoreApplication::setApplicationName(QStringLiteral("Oscillarium"));
        PathSupport::setConfigFolder(QString());
    }
    void TearDown() override
    {
        Preferences::setInstance(nullptr);
        PathSupport::setConfigFolder(QString());
    }

    // Publishes preferences over a fresh store, as start-up does.
    Preferences* publishPreferences()
    {
        m_store = std::make_unique<kest::NVDB>(nullptr);
        m_preferences = std::make_unique<Preferences>(nullptr, m_store.get());
        Preferences::setInstance(m_preferences.get());
        return m_preferences.get();
    }

    QString home() const { return m_home.path(); }

    TemporaryHome m_home;
    std::unique_ptr<kest::NVDB> m_store;
    std::unique_ptr<Preferences> m_preferences;
};

TEST_F(PathSupportTest, DefaultsWithoutPreferences)
{
    const QString documents = home() + QStringLiteral("/Documents");
    EXPECT_EQ(PathSupport::userFolder(), documents + QStringLiteral("/Oscillarium"));
    EXPECT_EQ(PathSupport::dataFolder(), documents + QStringLiteral("/Oscillarium/data"));
    EXPECT_EQ(PathSupport::scriptFolder(), documents + QStringLiteral("/Oscillarium/scripts"));
    EXPECT_EQ(PathSupport::tdbFolder(), documents + QStringLiteral("/Oscillarium/db"));
    for (const QString& raw : {PathSupport::userFolderRaw(), PathSupport::dataFolderRaw(),
                               PathSupport::scriptFolderRaw(), PathSupport::tdbFolderRaw()})
        EXPECT_EQ(raw, QString());

    // Before start-up chose one: the per-user configuration folder.
    const QString config = home() + QStringLiteral("/.config/Quellstar Technology/Oscillarium");
    EXPECT_EQ(PathSupport::configFolder(), config);
    EXPECT_EQ(PathSupport::logFolder(), config + QStringLiteral("/logs"));
    EXPECT_EQ(PathSupport::packFolder(), config + QStringLiteral("/packs"));

    // Setters without preferences change nothing.
    PathSupport::setUserFolder(QStringLiteral("/elsewhere"));
    EXPECT_EQ(PathSupport::userFolder(), documents + QStringLiteral("/Oscillarium"));
}

TEST_F(PathSupportTest, TheConfigurationFolderIsKeptAsGivenAndItsFoldersCleaned)
{
    PathSupport::setConfigFolder(QStringLiteral("/opt/osc//bin/../"));
    EXPECT_EQ(PathSupport::configFolder(), QStringLiteral("/opt/osc//bin/../"));
    EXPECT_EQ(PathSupport::logFolder(), QStringLiteral("/opt/osc/logs"));
    EXPECT_EQ(PathSupport::packFolder(), QStringLiteral("/opt/osc/packs"));
}

TEST_F(PathSupportTest, StoredFoldersAreReturnedAsStoredAndDefaultsCleaned)
{
    publishPreferences();
    PathSupport::setUserFolder(QStringLiteral("D:/Work//x/../"));
    PathSupport::setDataFolder(QStringLiteral("C:\\Data\\Saves\\"));
    EXPECT_EQ(PathSupport::userFolder(), QStringLiteral("D:/Work//x/../"));
    EXPECT_EQ(PathSupport::userFolderRaw(), QStringLiteral("D:/Work//x/../"));
    EXPECT_EQ(PathSupport::dataFolder(), QStringLiteral("C:\\Data\\Saves\\"));
    EXPECT_EQ(PathSupport::dataFolderRaw(), QStringLiteral("C:\\Data\\Saves\\"));
    EXPECT_EQ(PathSupport::scriptFolder(), QStringLiteral("D:/Work/scripts"));
    EXPECT_EQ(PathSupport::scriptFolderRaw(), QString());
    EXPECT_EQ(PathSupport::tdbFolder(), QStringLiteral("D:/Work/db"));

    // An empty setting means the default again.
    PathSupport::setDataFolder(QString());
    EXPECT_EQ(PathSupport::dataFolder(), QStringLiteral("D:/Work/data"));
}

TEST_F(PathSupportTest, AUserFolderChangeCascadesToTheFoldersThatFollowIt)
{
    publishPreferences();
    PathSupport element;
    QStringList order;
    const std::pair<void (PathSupport::*)(), const char*> signalNames[] = {
        {&PathSupport::userFolderChanged, "user"},
        {&PathSupport::scriptFolderChanged, "script"},
        {&PathSupport::tdbFolderChanged, "tdb"},
        {&PathSupport::dataFolderChanged, "data"},
    };
    for (const auto& [signal, name] : signalNames)
        QObject::connect(&element, signal, &element, [&order, n = QString::fromLatin1(name)] { order.append(n); });

    struct Step {
        void (*set)(const QString&);
        const char* folder;
        QStringList signalsInOrder;
    };
    const Step steps[] = {
        {&PathSupport::setUserFolder, "D:/Work", {"user", "data", "script", "tdb"}},
        {&PathSupport::setUserFolder, "D:/Work", {}}, // no change, no signal
        {&PathSupport::setScriptFolder, "E:/Scripts", {"script"}},
        {&PathSupport::setUserFolder, "D:/Other", {"user", "data", "tdb"}}, // scripts keep their own folder
        {&PathSupport::setDataFolder, "F:/Data", {"data"}},
        {&PathSupport::setTdbFolder, "G:/Db", {"tdb"}},
        {&PathSupport::setUserFolder, "D:/Third", {"user"}},
    };
    for (const Step& step : steps) {
        order.clear();
        step.set(QString::fromUtf8(step.folder));
        EXPECT_EQ(order, step.signalsInOrder) << step.folder;
    }
    EXPECT_EQ(element.property("dataFolder").toString(), QStringLiteral("F:/Data"));

    // Other keys say nothing to the element.
    order.clear();
    m_preferences->set(QStringLiteral("app.autoSave"), true);
    EXPECT_TRUE(order.isEmpty());
}

TEST_F(PathSupportTest, TheElementWritesThroughThePreferences)
{
    publishPreferences();
    PathSupport element;
    QSignalSpy user(&element, &PathSupport::userFolderChanged);
    EXPECT_TRUE(element.setProperty("userFolder", QStringLiteral("/srv/u")));
    EXPECT_EQ(user.count(), 1);
    EXPECT_EQ(m_preferences->get(QStringLiteral("app.userFolder")).toString(), QStringLiteral("/srv/u"));
    EXPECT_EQ(element.property("userFolderRaw").toString(), QStringLiteral("/srv/u"));
    EXPECT_EQ(element.property("tdbFolder").toString(), QStringLiteral("/srv/u/db"));
    EXPECT_EQ(element.property("tdbFolderRaw").toString(), QString());
}

TEST_F(PathSupportTest, AnElementMadeBeforeThePreferencesStillAnswers)
{
    PathSupport element; // nothing published yet: it follows nothing
    publishPreferences();
    QSignalSpy user(&element, &PathSupport::userFolderChanged);
    PathSupport::setUserFolder(QStringLiteral("/srv/late"));
    EXPECT_EQ(user.count(), 0);
    EXPECT_EQ(element.property("userFolder").toString(), QStringLiteral("/srv/late"));
}

TEST_F(PathSupportTest, TheElementsPropertiesInOrder)
{
    const QMetaObject& meta = PathSupport::staticMetaObject;
    QStringList names;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        names.append(QString::fromLatin1(meta.property(i).name()));
    EXPECT_EQ(names, (QStringList{"desktop",       "documents",       "download",      "executable",   "home",
                                  "movies",        "music",           "pictures",      "temp",         "appConfig",
                                  "genericConfig", "appData",         "genericData",   "configFolder", "logFolder",
                                  "packFolder",    "userFolder",      "userFolderRaw", "dataFolder",   "dataFolderRaw",
                                  "scriptFolder",  "scriptFolderRaw", "tdbFolder",     "tdbFolderRaw"}));

    PathSupport element;
    const struct {
        const char* property;
        QString expected;
    } constants[] = {
        {"desktop", QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)},
        {"documents", home() + QStringLiteral("/Documents")},
        {"home", home()},
        {"temp", QStandardPaths::writableLocation(QStandardPaths::TempLocation)},
        {"appConfig", home() + QStringLiteral("/.config/Quellstar Technology/Oscillarium")},
        {"genericConfig", home() + QStringLiteral("/.config")},
        {"executable", QCoreApplication::applicationDirPath()},
        {"configFolder", PathSupport::configFolder()},
        {"logFolder", PathSupport::logFolder()},
        {"packFolder", PathSupport::packFolder()},
    };
    for (const auto& c : constants)
        EXPECT_EQ(element.property(c.property).toString(), c.expected) << c.property;

    // Computed again at every read.
    PathSupport::setConfigFolder(QStringLiteral("/cfg"));
    EXPECT_EQ(element.property("logFolder").toString(), QStringLiteral("/cfg/logs"));

    // A test runner's program folder stands in for the program's own until
    // it is cleared.
    PathSupport::setProgramFolder(QStringLiteral("/staged/program"));
    EXPECT_EQ(element.property("executable").toString(), QStringLiteral("/staged/program"));
    PathSupport::setProgramFolder(QString());
    EXPECT_EQ(element.property("executable").toString(), QCoreApplication::applicationDirPath());
}

TEST_F(PathSupportTest, DirExists)
{
    QTemporaryDir tmp; // somewhere below /tmp
    ASSERT_TRUE(tmp.isValid());
    QFile file(tmp.filePath(QStringLiteral("b.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // On Linux "//tmp" is the folder /tmp: a file-system check would say
    // true, so false shows that the bare server name was never looked up.
    ASSERT_TRUE(QDir(QStringLiteral("//tmp")).exists());
    const struct {
        QString path;
        bool exists;
    } cases[] = {
        {QString(), false},
        {QStringLiteral("//tmp"), false},
        {QStringLiteral("//tmp/"), false},
        {QStringLiteral("\\\\tmp\\"), false},
        {QStringLiteral("//"), false},
        {QStringLiteral("/") + tmp.path(), true}, // server "tmp", share: asked
        {tmp.path(), true},
        {tmp.filePath(QStringLiteral("b.txt")), false}, // a file is no folder
        {tmp.filePath(QStringLiteral("missing")), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathSupport::dirExists(c.path), c.exists) << qPrintable(c.path);
}

TEST_F(PathSupportTest, FoldersUrlsAndCleaning)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    EXPECT_EQ(PathSupport::getFolder(tmp.path() + QStringLiteral("/")), tmp.path() + QStringLiteral("/"));
    EXPECT_EQ(PathSupport::getFolder(QStringLiteral("D:/a/b.txt")), QStringLiteral("D:/a"));
    EXPECT_EQ(PathSupport::getFolder(QStringLiteral("b.txt")), QStringLiteral("."));

    EXPECT_EQ(PathSupport::cleanPath(QStringLiteral("a//b/./c/../")), QStringLiteral("a/b"));
    const QUrl url = PathSupport::urlFromPath(QStringLiteral("/data/a b.csv"));
    EXPECT_EQ(url, QUrl(QStringLiteral("file:///data/a%20b.csv")));
    EXPECT_EQ(PathSupport::pathFromUrl(url), QStringLiteral("/data/a b.csv"));
}

TEST_F(PathSupportTest, ImageFilePathsKeepAWritableSuffixAndGetOneOtherwise)
{
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/shots/chart.png", "/shots/chart.png"},
        {"/shots/chart.PNG", "/shots/chart.PNG"},
        {"/shots/chart.jpg", "/shots/chart.jpg"},
        {"/shots/chart", "/shots/chart.png"},
        {"/shots/chart.", "/shots/chart..png"},
        // A suffix no image writer knows is part of the name.
        {"/shots/chart.csv", "/shots/chart.csv.png"},
        {"/shots/v1.5", "/shots/v1.5.png"},
        {"/shots.d/chart", "/shots.d/chart.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathSupport::imageFilePath(QString::fromUtf8(c.path), QStringLiteral("png")),
                  QString::fromUtf8(c.expected))
            << c.path;
}

TEST_F(PathSupportTest, FileNamePartsLoseWhatNoFileSystemTakes)
{
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral("Freq"), QStringLiteral("Freq")},
        {QStringLiteral("T/1"), QStringLiteral("T_1")},
        {QStringLiteral("a\\b:c*d?e\"f<g>h|i"), QStringLiteral("a_b_c_d_e_f_g_h_i")},
        {QStringLiteral("tab\there\nnew"), QStringLiteral("tab_here_new")},
        {QString(QChar(0)) + QStringLiteral("x") + QChar(127), QStringLiteral("_x_")},
        // Blanks, points and letters of other scripts stay.
        {QStringLiteral("S/N 1.5 \u00b5s"), QStringLiteral("S_N 1.5 \u00b5s")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathSupport::fileNamePart(c.text), c.expected) << c.text.toStdString();
}

TEST_F(PathSupportTest, ShowInExplorerSelectsFilesAndOpensFolders)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QList<std::pair<QString, bool>> shown;
    platform::FileBrowserOpener previous = platform::setFileBrowserOpener([&](const QString& path, bool select) {
        shown.append({path, select});
    });

    PathSupport::showInExplorer(tmp.filePath(QStringLiteral("run.otdb"))); // a file (not even there)
    PathSupport::showInExplorer(tmp.path());
    platform::setFileBrowserOpener(std::move(previous));

    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0), std::make_pair(QDir::toNativeSeparators(tmp.filePath(QStringLiteral("run.otdb"))), true));
    EXPECT_EQ(shown.at(1), std::make_pair(QDir::toNativeSeparators(tmp.path()), false));
}

// Relative script and file names are looked for in the user folder, then in
// the configuration folder, then as they are.
TEST_F(PathSupportTest, ResolvePathSearchOrder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = QDir(tmp.path()).canonicalPath();
    for (const char* folder : {"user", "config", "work", "user/sub"})
        ASSERT_TRUE(QDir(root).mkpath(QString::fromLatin1(folder)));
    for (const char* file : {"user/both.lua", "config/both.lua", "config/config.lua", "work/both.lua", "work/work.lua",
                             "config/work.lua", "user/sub/deep.lua"}) {
        QFile f(root + QLatin1Char('/') + QString::fromLatin1(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    publishPreferences();
    PathSupport::setUserFolder(root + QStringLiteral("/user/"));
    PathSupport::setConfigFolder(root + QStringLiteral("/config"));
    const QString previousCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root + QStringLiteral("/work")));

    const struct {
        QString path;
        QString resolved;
    } cases[] = {
        {QStringLiteral("both.lua"), root + QStringLiteral("/user/both.lua")}, // the user folder first
        {QStringLiteral("config.lua"), root + QStringLiteral("/config/config.lua")},
        {QStringLiteral("work.lua"), root + QStringLiteral("/config/work.lua")}, // config before the current folder
        {QStringLiteral("sub/../both.lua"), root + QStringLiteral("/user/both.lua")},
        {QStringLiteral("sub//deep.lua"), root + QStringLiteral("/user/sub/deep.lua")},
        {QStringLiteral("missing.lua"), QStringLiteral("missing.lua")}, // found nowhere: unchanged
        {root + QStringLiteral("/work//both.lua"), root + QStringLiteral("/work//both.lua")}, // absolute: unchanged
        {QStringLiteral("/no/such/file.lua"), QStringLiteral("/no/such/file.lua")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Application::resolvePath(c.path), c.resolved) << qPrintable(c.path);

    // The current folder counts last: a file only there is found there.
    QFile::remove(root + QStringLiteral("/config/work.lua"));
    EXPECT_EQ(Application::resolvePath(QStringLiteral("work.lua")), root + QStringLiteral("/work/work.lua"));
    QDir::setCurrent(previousCurrent);
}

} // namespace
