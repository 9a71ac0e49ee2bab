// Where a pop-up menu goes within the window it opens over.

#include "platform/PopupMenuPlacement.h"

#include <QApplication>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << "(" << p.x() << "," << p.y() << ")"; }
QT_END_NAMESPACE

namespace {

// A window at (100, 100), 800 x 600: x 100..899, y 100..699.
const QRect kArea(100, 100, 800, 600);

struct FitCase {
    const char* what;
    QRect menu;
    int flipRight;
    std::optional<int> flipBottom;
    QRect expected;
};

class FitMenu : public ::testing::TestWithParam<FitCase>
{};

TEST_P(FitMenu, LiesWithinTheWindow)
{
    const FitCase& c = GetParam();
    const QRect placed = platform::fitMenuInside(c.menu, kArea, c.flipRight, c.flipBottom);
    EXPECT_EQ(placed, c.expected) << c.what;
    EXPECT_EQ(placed.size(), c.menu.size()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Menus, FitMenu,
    ::testing::Values(
        FitCase{"inside: stays", QRect(200, 200, 150, 300), 200, 200, QRect(200, 200, 150, 300)},
        FitCase{"touching both far edges: stays", QRect(750, 400, 150, 300), 750, 400, QRect(750, 400, 150, 300)},
        FitCase{"one pixel past the right edge: flips left of the pointer", QRect(751, 200, 150, 300), 751, 200,
                QRect(601, 200, 150, 300)},
        FitCase{"below the bottom (a status bar's button): opens above the pointer", QRect(300, 690, 150, 300), 300,
                690, QRect(300, 390, 150, 300)},
        FitCase{"past the bottom right corner: flips both ways", QRect(850, 650, 200, 100), 850, 650,
                QRect(650, 550, 200, 100)},
        FitCase{"no room above the pointer: moved up to the bottom edge", QRect(300, 200, 150, 550), 300, 200,
                QRect(300, 150, 150, 550)},
        FitCase{"no room left of the pointer: moved in to the right edge", QRect(150, 200, 780, 100), 150, 200,
                QRect(120, 200, 780, 100)},
        FitCase{"a submenu past the right edge: left of its parent", QRect(880, 300, 150, 100), 700, std::nullopt,
                QRect(550, 300, 150, 100)},
        FitCase{"a submenu below the bottom: moved up, not flipped", QRect(400, 650, 150, 100), 400, std::nullopt,
                QRect(400, 600, 150, 100)},
        FitCase{"left of and above the window: moved in", QRect(20, 40, 150, 100), 20, 40, QRect(100, 100, 150, 100)},
        FitCase{"taller than the window: its top at the window's top", QRect(300, 300, 150, 900), 300, 300,
                QRect(300, 100, 150, 900)},
        FitCase{"wider than the window: its left at the window's left", QRect(300, 300, 1000, 100), 300, 300,
                QRect(100, 300, 1000, 100)}));

// A widget menu opened at the pointer near the window's bottom right corner
// ends at the pointer, inside the window, as it would at the screen's edge.
TEST(PopupMenus, AMenuOpenedNearTheWindowsCornerShowsInsideIt)
{
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    window.show();
    window.activateWindow();
    platform::keepPopupMenusInsideWindows(qApp);

    QMenu menu;
    for (const char* text : {"First entry", "Second entry", "Third entry"})
        menu.addAction(QString::fromLatin1(text));
    const QPoint pointer(480, 380);
    menu.popup(pointer);
    ASSERT_TRUE(menu.isVisible());
    EXPECT_TRUE(window.geometry().contains(menu.geometry())) << ::testing::PrintToString(menu.geometry());
    EXPECT_EQ(menu.geometry().bottomRight(), pointer - QPoint(1, 1));
    menu.close();
}

} // namespace
