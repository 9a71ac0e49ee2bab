// The icon theme "oscillarium" of the program's resources: every icon the
// pages name resolves by name alone, the scalable ones draw, and the theme is
// found without a search path of the program's own; the images have the
// sizes the pages lay them out by, and the edge shadows their exact pixels.

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Every icon name the pages use, with the product pictures of the tiles.
const QStringList kIconNames = {
    QStringLiteral("oscillarium"),    QStringLiteral("x-small"),       QStringLiteral("bits"),
    QStringLiteral("minimize"),       QStringLiteral("warning2"),      QStringLiteral("open"),
    QStringLiteral("tray-up"),        QStringLiteral("tray-down"),     QStringLiteral("play"),
    QStringLiteral("pause"),          QStringLiteral("eject"),         QStringLiteral("terminal-play"),
    QStringLiteral("star-full"),      QStringLiteral("star-empty"),    QStringLiteral("linkto"),
    QStringLiteral("book"),           QStringLiteral("url"),           QStringLiteral("device-nimb"),
    QStringLiteral("device-nimbln"),  QStringLiteral("device-nimbb"),  QStringLiteral("device-nimbbln"),
    QStringLiteral("device-orle"),    QStringLiteral("device-tarn"),   QStringLiteral("zoom-in"),
    QStringLiteral("zoom-dots"),      QStringLiteral("clipboard"),     QStringLiteral("text-cursor"),
    QStringLiteral("more"),           QStringLiteral("stopwatch"),     QStringLiteral("factory"),
    QStringLiteral("customer"),       QStringLiteral("power"),         QStringLiteral("battery-full"),
    QStringLiteral("locked"),         QStringLiteral("unlocked"),      QStringLiteral("save"),
    QStringLiteral("reverse-track"),  QStringLiteral("draggable"),     QStringLiteral("scale-x-mode0"),
    QStringLiteral("scale-x-mode1"),  QStringLiteral("scale-x-mode2"), QStringLiteral("scale-x-mode3"),
    QStringLiteral("scale-x-mode4"),  QStringLiteral("scale-x-mode5"), QStringLiteral("forward-track"),
    QStringLiteral("range-y-mode0"),  QStringLiteral("range-y-mode1"), QStringLiteral("range-y-mode2"),
    QStringLiteral("range-y-mode3"),  QStringLiteral("range-y-mode4"), QStringLiteral("range-y-mode5"),
    QStringLiteral("edit"),           QStringLiteral("mail"),          QStringLiteral("pages"),
    QStringLiteral("cancel"),         QStringLiteral("terminal"),      QStringLiteral("telemetry"),
    QStringLiteral("clean"),          QStringLiteral("goback"),        QStringLiteral("goto-bottom"),
    QStringLiteral("tray-left"),      QStringLiteral("tray-right"),    QStringLiteral("triangle-down"),
    QStringLiteral("triangle-right"), QStringLiteral("satellites"),    QStringLiteral("sleeping"),
    QStringLiteral("diagnostics"),    QStringLiteral("thermometer"),
};

// The names of the list that the theme does not resolve.
QStringList missingIcons(const QStringList& names)
{
    QStringList missing;
    for (const QString& name : names) {
        if (!QIcon::hasThemeIcon(name) || QIcon::fromTheme(name).isNull())
            missing.append(name);
    }
    return missing;
}

// The number of pixels that are not fully transparent.
int paintedPixels(const QImage& image)
{
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return painted;
}

// The theme of the resources alone: nothing of the machine's own themes
// can stand in for a missing icon.
struct IconTheme : ::testing::Test {
    void SetUp() override
    {
        m_paths = QIcon::themeSearchPaths();
        m_fallbackPaths = QIcon::fallbackSearchPaths();
        m_theme = QIcon::themeName();
        QIcon::setThemeSearchPaths({QStringLiteral(":/icons")});
        QIcon::setFallbackSearchPaths({});
        QIcon::setThemeName(QStringLiteral("oscillarium"));
    }
    void TearDown() override
    {
        QIcon::setThemeName(m_theme);
        QIcon::setThemeSearchPaths(m_paths);
        QIcon::setFallbackSearchPaths(m_fallbackPaths);
    }
    QStringList m_paths;
    QStringList m_fallbackPaths;
    QString m_theme;
};

TEST_F(IconTheme, EveryIconThePagesNameResolves)
{
    EXPECT_EQ(missingIcons(kIconNames), QStringList()) << "the names above are missing from the theme";
    // The check names what is missing, and only that.
    EXPECT_EQ(missingIcons({QStringLiteral("x-small"), QStringLiteral("no-such-icon")}),
              QStringList{QStringLiteral("no-such-icon")});
}

TEST_F(IconTheme, IconsDrawAtTheSizesAsked)
{
    // Scalable glyphs, the fixed-size glyphs and a product picture.
    for (const char* name :
         {"warning2", "open", "star-empty", "x-small", "bits", "device-nimb", "reverse-track", "scale-x-mode4"}) {
        SCOPED_TRACE(name);
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        // Up to the largest fixed size of the glyphs drawn as bitmaps.
        for (int size : {16, 24, 48, 64}) {
            const QImage image = icon.pixmap(size, size).toImage();
            ASSERT_FALSE(image.isNull()) << size;
            EXPECT_EQ(qMax(image.width(), image.height()), size);
            // A glyph covers part of its square, never none and never all.
            const int painted = paintedPixels(image);
            EXPECT_GT(painted, image.width() * image.height() / 20) << size;
            if (QByteArray(name) != "device-nimb") {
                EXPECT_LT(painted, image.width() * image.height()) << size;
            }
        }
    }
}

TEST_F(IconTheme, GlyphsAreOneColourOnATransparentGround)
{
    for (const char* name : {"warning2", "x-small", "bits", "minimize", "play"}) {
        SCOPED_TRACE(name);
        const QImage image =
            QIcon::fromTheme(QString::fromLatin1(name)).pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qAlpha(pixel) > 0) {
                    ASSERT_EQ(qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)), qRgb(0, 0, 0)) << x << "," << y;
                }
            }
        }
        // The corner is ground.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
}

TEST(IconThemeLocation, TheProgramFindsItsThemeOnQtsOwnSearchPath)
{
    // The program names its theme and adds no search path: the resources'
    // folder is on Qt's default path.
    EXPECT_TRUE(QIcon::themeSearchPaths().contains(QStringLiteral(":/icons"))) << "no :/icons on the search path";
    const QString before = QIcon::themeName();
    QIcon::setThemeName(QStringLiteral("oscillarium"));
    EXPECT_TRUE(QIcon::hasThemeIcon(QStringLiteral("oscillarium")));
    EXPECT_TRUE(QIcon::hasThemeIcon(QStringLiteral("device-tarn")));
    QIcon::setThemeName(before);
}

TEST(IconThemeLocation, TheIndexListsEveryFolderThatHoldsIcons)
{
    // Qt reads every section of the index; a reader that keeps to the
    // "Directories" list must find every icon too.
    QFile index(QStringLiteral(":/icons/oscillarium/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(index.readAll()).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), QStringLiteral("[Icon Theme]"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Name=oscillarium")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Comment=Oscillarium Icon Theme")));
    QStringList listed;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("Directories=")))
            listed = line.mid(12).split(QLatin1Char(','));
    }
    QDirIterator folders(QStringLiteral(":/icons/oscillarium"), QDir::Dirs | QDir::NoDotAndDotDot);
    int count = 0;
    while (folders.hasNext()) {
        const QString folder = QFileInfo(folders.next()).fileName();
        EXPECT_TRUE(listed.contains(folder)) << folder.toStdString() << " is not under Directories";
        ++count;
    }
    EXPECT_EQ(count, 4); // scalable, 32x32, 64x64, 256x256
}

TEST(Images, PicturesHaveTheSizesThePagesLayOutBy)
{
    const struct {
        const char* path;
        QSize size;
    } images[] = {
        {":/images/oscillarium-color-800.png", {800, 372}},
        // Beside it under Qt's high-density naming rule.
        {":/images/oscillarium-color-800@2x.png", {1600, 743}},
        {":/images/oscillarium-grey-2100.png", {2100, 976}},
        {":/images/zelq-redblack-360.png", {360, 84}},
        {":/images/devices/device-unknown-256.png", {256, 256}},
        {":/icons/oscillarium/256x256/device-nimb.png", {256, 256}},
        {":/icons/oscillarium/256x256/device-nimbln.png", {256, 256}},
        {":/icons/oscillarium/256x256/device-nimbb.png", {256, 256}},
        {":/icons/oscillarium/256x256/device-nimbbln.png", {256, 256}},
        {":/icons/oscillarium/256x256/device-orle.png", {256, 256}},
        {":/icons/oscillarium/256x256/device-tarn.png", {256, 256}},
        {":/icons/oscillarium/32x32/x-small.png", {32, 32}},
        {":/icons/oscillarium/64x64/x-small.png", {64, 64}},
        // The chart title bar's drag handle, by its resource path.
        {":/icons/oscillarium/64x64/draggable.png", {64, 64}},
    };
    for (const auto& image : images) {
        SCOPED_TRACE(image.path);
        const QImage loaded(QString::fromLatin1(image.path));
        ASSERT_FALSE(loaded.isNull());
        EXPECT_EQ(loaded.size(), image.size);
    }
    // The grey logo lies on a transparent ground.
    EXPECT_EQ(qAlpha(QImage(QStringLiteral(":/images/oscillarium-grey-2100.png")).pixel(0, 0)), 0);
}

TEST(Images, EdgeShadowsFadeAwayFromTheirEdge)
{
    const struct {
        const char* path;
        int alphas[6]; // top row first
    } shadows[] = {
        {":/images/list-shadow-6.png", {20, 15, 10, 6, 3, 1}},
        {":/images/list-shadow-bottom-6.png", {1, 3, 6, 10, 15, 20}},
    };
    for (const auto& shadow : shadows) {
        SCOPED_TRACE(shadow.path);
        const QImage image = QImage(QString::fromLatin1(shadow.path)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(16, 6));
        EXPECT_TRUE(image.hasAlphaChannel());
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(image.pixel(x, y), qRgba(0, 0, 0, shadow.alphas[y])) << x << "," << y;
        }
    }
}

} // namespace
