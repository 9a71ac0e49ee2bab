// The program's accessibility interfaces on Qt Quick scenes: which items
// show and where (a table of hiding parents), the tree of a window with
// disabled and hidden controls, the roles and states Qt Quick reports
// wrongly (combo box fields, tabs and pages, key bindings), and the native
// pop-up menus at the root.

#include "app/accessibility/AccessibilityFactory.h"
#include "app/accessibility/AccessibleApplication.h"
#include "app/accessibility/AccessibleItem.h"
#include "app/accessibility/ItemVisibility.h"
#include "app/accessibility/ObjectLifetime.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class Accessibility : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static bool installed = false;
        if (!installed) {
            AccessibilityFactory::install();
            installed = true;
        }
    }

    // The scene's window, shown and exposed; null (the test failed) when
    // the scene did not load.
    QQuickWindow* show(const QByteArray& qml)
    {
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\n" + qml, QUrl(QStringLiteral("qrc:/Scene.qml")));
        m_root.reset(component.create());
        auto* window = qobject_cast<QQuickWindow*>(m_root.get());
        EXPECT_NE(window, nullptr) << component.errorString().toStdString();
        if (!window)
            return nullptr;
        window->setPosition(40, 60);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }

    QQuickItem* item(const char* name) const
    {
        auto* found = m_root->findChild<QQuickItem*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_root;
};

// The names of the nodes below node, one level, as "a|b|c".
std::string childNames(QAccessibleInterface* node)
{
    QStringList names;
    for (int i = 0; i < node->childCount(); ++i)
        names.append(node->child(i)->text(QAccessible::Name));
    return names.join(QLatin1Char('|')).toStdString();
}

TEST_F(Accessibility, AnItemShowsUnlessItOrAParentHidesIt)
{
    QQuickWindow* window = show(R"(
Window {
    width: 400; height: 300
    Item { objectName: "shown"; x: 10; y: 20; width: 50; height: 30 }
    Item { objectName: "invisible"; visible: false; width: 50; height: 30 }
    Item { opacity: 0; width: 50; height: 30; Item { objectName: "inTransparent"; width: 50; height: 30 } }
    Item { clip: true; width: 0; height: 30; Item { objectName: "inZeroWidthClip"; width: 50; height: 30 } }
    Item { width: 0; height: 30; Item { objectName: "inZeroWidthNoClip"; width: 50; height: 30 } }
    Item { objectName: "sizedByChildren"; x: 100; y: 100; Item { x: 5; y: 6; width: 20; height: 10 } }
    Item { objectName: "noSize"; x: 100; y: 100 }
    Flickable {
        x: 200; width: 100; height: 100; clip: true; contentHeight: 400; contentY: 200
        Item { objectName: "scrolledAway"; width: 50; height: 50 }
        Item { objectName: "scrolledTo"; y: 220; width: 50; height: 50 }
    }
    Item { objectName: "pastTheWindow"; x: 500; width: 50; height: 50 }
}
)");
    ASSERT_NE(window, nullptr);
    struct Case {
        const char* name;
        bool hidden;
        bool outOfView;
    };
    const Case cases[] = {
        {"shown", false, false},          {"invisible", true, false},          {"inTransparent", true, false},
        {"inZeroWidthClip", true, false}, {"inZeroWidthNoClip", false, false}, {"sizedByChildren", false, false},
        {"noSize", true, false},          {"scrolledAway", false, true},       {"scrolledTo", false, false},
        {"pastTheWindow", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QQuickItem* subject = item(c.name);
        ASSERT_NE(subject, nullptr);
        EXPECT_EQ(ItemVisibility::isHidden(subject), c.hidden);
        EXPECT_EQ(ItemVisibility::isOutOfView(subject), c.outOfView);
        EXPECT_EQ(ItemVisibility::screenRect(subject).isNull(), c.hidden);
    }
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(ItemVisibility::screenRect(item("shown")), QRect(origin + QPoint(10, 20), QSize(50, 30)));
    EXPECT_EQ(ItemVisibility::screenRect(item("sizedByChildren")), QRect(origin + QPoint(105, 106), QSize(20, 10)));
}

const char kControls[] = R"(
Window {
    // Off screen, Qt's accessibility stays inactive and the controls name
    // themselves only when told to.
    component NamedButton: Button {
        property int presses: 0
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: ++presses
    }
    width: 400; height: 300
    Column {
        NamedButton { objectName: "apply"; text: "Apply"; enabled: false }
        NamedButton { objectName: "faded"; text: "Faded"; opacity: 0 }
        Item {
            width: 0; height: 40; clip: true
            NamedButton { text: "Squeezed" }
        }
        NamedButton { objectName: "later"; text: "Later"; visible: false }
        Text { text: "Status"; Accessible.role: Accessible.StaticText; Accessible.name: text }
    }
}
)";

TEST_F(Accessibility, TheTreeHoldsWhatShowsWithItsTrueState)
{
    QQuickWindow* window = show(kControls);
    ASSERT_NE(window, nullptr);
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(dynamic_cast<AccessibleItem*>(frame), nullptr);
    EXPECT_EQ(childNames(frame), "Apply|Status");

    QQuickItem* apply = item("apply");
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(apply);
    ASSERT_NE(dynamic_cast<AccessibleItem*>(node), nullptr);
    EXPECT_EQ(node->object(), apply);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->parent(), frame);
    EXPECT_EQ(frame->indexOfChild(node), 0);
    EXPECT_TRUE(node->state().disabled);
    EXPECT_TRUE(node->actionInterface()->actionNames().isEmpty());
    EXPECT_EQ(node->rect(), ItemVisibility::screenRect(apply));
    EXPECT_EQ(frame->childAt(node->rect().center().x(), node->rect().center().y()), node);

    // Enabled, the button can be pressed.
    apply->setEnabled(true);
    EXPECT_FALSE(node->state().disabled);
    EXPECT_TRUE(node->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(apply->property("presses").toInt(), 1);

    // Items that come into view come into the tree.
    item("faded")->setOpacity(1);
    item("later")->setVisible(true);
    EXPECT_EQ(childNames(frame), "Apply|Faded|Later|Status");
}

TEST_F(Accessibility, ADisabledControlIgnoresItsActions)
{
    QQuickWindow* window = show(kControls);
    ASSERT_NE(window, nullptr);
    QQuickItem* apply = item("apply");
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(apply);
    ASSERT_NE(node, nullptr);
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(apply->property("presses").toInt(), 0);
}

// An ignored item is no node: what it holds stands in its place.
TEST_F(Accessibility, AnIgnoredItemLeavesItsChildrenInItsPlace)
{
    QQuickWindow* window = show(R"(
Window {
    width: 400; height: 300
    Rectangle {
        width: 200; height: 100
        Accessible.role: Accessible.Pane
        Accessible.name: "Outer"
        Item {
            width: 200; height: 100
            Accessible.role: Accessible.LayeredPane
            Accessible.ignored: true
            Text { objectName: "value"; text: "2031"; Accessible.role: Accessible.StaticText; Accessible.name: text }
        }
    }
}
)");
    ASSERT_NE(window, nullptr);
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->childCount(), 1);
    QAccessibleInterface* outer = frame->child(0);
    EXPECT_EQ(childNames(outer), "2031");
    QAccessibleInterface* value = QAccessible::queryAccessibleInterface(item("value"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->parent(), outer);
    EXPECT_EQ(outer->parent(), frame);
}

// Qt Quick's interface goes from the cache with the item's own.
TEST_F(Accessibility, AnItemsInterfacesGoWithIt)
{
    QQuickWindow* window = show(kControls);
    ASSERT_NE(window, nullptr);
    QQuickItem* apply = item("apply");
    auto* node = dynamic_cast<AccessibleItem*>(QAccessible::queryAccessibleInterface(apply));
    ASSERT_NE(node, nullptr);
    const QAccessible::Id innerId = node->innerId();
    const QAccessible::Id id = QAccessible::uniqueId(node);
    ASSERT_NE(QAccessible::accessibleInterface(innerId), nullptr);
    delete apply;
    EXPECT_EQ(QAccessible::accessibleInterface(innerId), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
    EXPECT_EQ(childNames(QAccessible::queryAccessibleInterface(window)), "Status");
}

// A view makes a row put in before the others after them; the tree lists
// the rows as they stand.
TEST_F(Accessibility, TheRowsOfAViewAreListedInTheirPlaces)
{
    QQuickWindow* window = show(R"(
Window {
    width: 400; height: 300
    ListView {
        objectName: "view"
        anchors.fill: parent
        model: ListModel { id: rows; ListElement { name: "second" } ListElement { name: "third" } }
        delegate: Text {
            required property string name
            height: 20
            text: name
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Accessible.role: Accessible.List
        Accessible.name: "Files"
        function putFirst() { rows.insert(0, {"name": "first"}) }
    }
}
)");
    ASSERT_NE(window, nullptr);
    QQuickItem* view = item("view");
    ASSERT_NE(view, nullptr);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(list, nullptr);
    QMetaObject::invokeMethod(view, "putFirst");
    EXPECT_TRUE(QTest::qWaitFor([list] { return list->childCount() == 3; }));
    EXPECT_EQ(childNames(list), "first|second|third");
}

// Qt Quick calls a button that acts once held a check box, as its checked
// look after the hold suggests.
TEST_F(Accessibility, AHoldButtonIsAPushButton)
{
    QQuickWindow* window = show(R"(
Window {
    width: 400; height: 300
    DelayButton {
        objectName: "clear"
        text: "Clear Log"
        Accessible.role: Accessible.CheckBox
        Accessible.name: text
        Accessible.description: "Press and hold to clear"
    }
}
)");
    ASSERT_NE(window, nullptr);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item("clear"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_FALSE(node->state().checkable);
    EXPECT_EQ(node->text(QAccessible::Description), QStringLiteral("Press and hold to clear"));
}

// While a screen reader listens, Qt Quick's controls give themselves the
// roles and parts it reads; told once they exist (off screen, Qt has no
// listener to ask when they are made).
class ListeningScreenReader
{
public:
    ListeningScreenReader() { QAccessible::setActive(true); }
    ~ListeningScreenReader() { QAccessible::setActive(false); }
    ListeningScreenReader(const ListeningScreenReader&) = delete;
    ListeningScreenReader& operator=(const ListeningScreenReader&) = delete;
};

// The field of a combo box the user cannot type into repeats the box, and
// the style greys it: it is no node. One the user types into is named by
// its box.
TEST_F(Accessibility, AComboBoxFieldIsLeftOutOrNamedByItsBox)
{
    QQuickWindow* window = show(R"(
Window {
    width: 400; height: 300
    Column {
        ComboBox { objectName: "mode"; model: ["Auto", "Serial"]; Accessible.name: "To device" }
        ComboBox { objectName: "address"; editable: true; model: ["host:1"]; Accessible.name: "Address" }
    }
}
)");
    ASSERT_NE(window, nullptr);
    const ListeningScreenReader listening;
    QAccessibleInterface* mode = QAccessible::queryAccessibleInterface(item("mode"));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->role(), QAccessible::ComboBox);
    EXPECT_EQ(mode->childCount(), 0) << childNames(mode);
    QAccessibleInterface* address = QAccessible::queryAccessibleInterface(item("address"));
    ASSERT_NE(address, nullptr);
    ASSERT_EQ(address->childCount(), 1);
    QAccessibleInterface* field = address->child(0);
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("Address"));
    EXPECT_FALSE(field->state().disabled);
}

// A scroll indicator, which Qt Quick gives a role the AT-SPI bridge cannot
// name, is no node: the view it belongs to is.
TEST_F(Accessibility, AScrollIndicatorIsLeftOut)
{
    QQuickWindow* window = show(R"(
Window {
    width: 400; height: 300
    ListView {
        objectName: "view"
        anchors.fill: parent
        model: 40
        delegate: Text { required property int index; height: 20; text: "Row " + index }
        Accessible.role: Accessible.List
        Accessible.name: "Rows"
        ScrollIndicator.vertical: ScrollIndicator { objectName: "indicator"; active: true }
    }
}
)");
    ASSERT_NE(window, nullptr);
    const ListeningScreenReader listening;
    QAccessibleInterface* indicator = QAccessible::queryAccessibleInterface(item("indicator"));
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->role(), QAccessible::Indicator);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(item("view"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->indexOfChild(indicator), -1);
    EXPECT_EQ(list->childCount(), 0) << childNames(list);
}

// The current tab reads as selected, the others as selectable; a tab's page
// is a panel, not a second tab of its title's name.
TEST_F(Accessibility, TheCurrentTabIsSelectedAndAPageIsAPanel)
{
    QQuickWindow* window = show(R"(
Window {
    width: 400; height: 300
    Column {
        TabBar {
            objectName: "bar"
            TabButton { objectName: "start"; text: "Start" }
            TabButton { objectName: "device"; text: "127.0.0.1:7001" }
        }
        Page { objectName: "page"; width: 200; height: 100; title: "Start" }
    }
}
)");
    ASSERT_NE(window, nullptr);
    const ListeningScreenReader listening;
    struct Case {
        const char* tab;
        bool selected;
    };
    for (const Case& c : {Case{"start", true}, Case{"device", false}}) {
        SCOPED_TRACE(c.tab);
        QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(item(c.tab));
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_TRUE(tab->state().selectable);
        EXPECT_EQ(bool(tab->state().selected), c.selected);
        EXPECT_FALSE(tab->state().checked);
        EXPECT_FALSE(tab->state().checkable);
    }
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(item("page"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->role(), QAccessible::Pane);
}

// A control whose command has keys reads them as the key binding of its
// press action: an Action's shortcut, or the control's own (a menu item
// that shows the keys of the command it triggers); a control without
// keys reads none.
TEST_F(Accessibility, AControlReadsTheKeysOfItsCommand)
{
    QQuickWindow* window = show(R"(
Window {
    width: 400; height: 300
    Column {
        Button { objectName: "open"; action: Action { text: "Open"; shortcut: StandardKey.Open } }
        Button { objectName: "close"; text: "Close"; property var shortcut: "Ctrl+W" }
        Button { objectName: "plain"; text: "Plain" }
    }
}
)");
    ASSERT_NE(window, nullptr);
    const ListeningScreenReader listening;
    const struct {
        const char* control;
        QStringList keys;
    } cases[] = {
        {"open", {QStringLiteral("Ctrl+O")}},
        {"close", {QStringLiteral("Ctrl+W")}},
        {"plain", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item(c.control));
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->actionInterface(), nullptr);
        EXPECT_EQ(node->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()), c.keys);
    }
}

// A window, a native pop-up menu among them, is listed at the root while
// it shows.
TEST_F(Accessibility, AWindowIsListedWhileItShows)
{
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(dynamic_cast<AccessibleApplication*>(root), nullptr);
    const auto listed = [root](const QObject* object) {
        for (int i = 0; i < root->childCount(); ++i) {
            if (root->child(i)->object() == object)
                return i;
        }
        return -1;
    };
    QQuickWindow window;
    EXPECT_EQ(listed(&window), -1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_GE(listed(&window), 0);
    window.hide();
    EXPECT_EQ(listed(&window), -1);

    QMenu menu;
    menu.addAction(QStringLiteral("Remove from recents"));
    EXPECT_EQ(listed(&menu), -1);
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const int index = listed(&menu);
    ASSERT_GE(index, 0);
    QAccessibleInterface* node = root->child(index);
    EXPECT_EQ(root->indexOfChild(node), index);
    EXPECT_EQ(node->role(), QAccessible::PopupMenu);
    EXPECT_EQ(childNames(node), "Remove from recents");
    menu.hide();
    EXPECT_EQ(listed(&menu), -1);
}

// Objects in one piece, whatever QML made of them (a document's type, an
// inline component, an item given properties of its own), read alive; an
// object whose own class's destructor has run reads as being destroyed.
TEST_F(Accessibility, AnObjectReadsAliveUntilItsOwnDestructorHasRun)
{
    QQuickWindow* window = show(R"(
Window {
    width: 400; height: 300
    component Row: ItemDelegate { property int extra: 1 }
    Item { objectName: "plain" }
    Item { objectName: "withProperty"; property int extra: 2 }
    Row { objectName: "component"; text: "Row" }
    ComboBox { objectName: "control"; model: ["a", "b"] }
    ItemDelegate {
        objectName: "doomed"
        Item { objectName: "doomedChild" }
    }
}
)");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(ObjectLifetime::isBeingDestroyed(window));
    for (const char* name : {"plain", "withProperty", "component", "control", "doomed"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ObjectLifetime::isBeingDestroyed(item(name)));
    }
    QObject plainObject;
    EXPECT_FALSE(ObjectLifetime::isBeingDestroyed(&plainObject));
    EXPECT_FALSE(ObjectLifetime::isBeingDestroyed(nullptr));

    // Qt Quick's item destructor takes the children out once the
    // delegate's own destructor has run.
    QQuickItem* doomed = item("doomed");
    QQuickItem* child = item("doomedChild");
    ASSERT_TRUE(doomed && child);
    std::vector<bool> seen;
    QObject::connect(child, &QQuickItem::parentChanged, child,
                     [&seen, doomed] { seen.push_back(ObjectLifetime::isBeingDestroyed(doomed)); });
    delete doomed;
    EXPECT_EQ(seen, std::vector<bool>{true});
}

// A control whose own destructor has run, which Qt Quick's item destructor
// then takes apart (its children taken out, itself out of its parent, each
// change reported to the accessibility bridge): its node, asked for then,
// reads invalid, so that the bridge asks it nothing more. Qt Quick's own
// answer for the role calls into the control's part that is gone. The same
// control alive reads valid, as a list item.
TEST_F(Accessibility, AControlBeingDestroyedReadsInvalid)
{
    QQuickWindow* window = show(R"(
Window {
    width: 400; height: 300
    ItemDelegate {
        objectName: "row"
        text: "Row"
        Accessible.name: text
        Item { objectName: "inside"; width: 10; height: 10 }
    }
}
)");
    ASSERT_NE(window, nullptr);
    QQuickItem* row = item("row");
    QQuickItem* inside = item("inside");
    ASSERT_TRUE(row && inside);
    QAccessibleInterface* alive = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(alive, nullptr);
    EXPECT_TRUE(alive->isValid());
    EXPECT_EQ(alive->role(), QAccessible::ListItem);

    // Asked afresh: the node made while the item comes apart.
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(alive));
    int asked = 0;
    QObject::connect(inside, &QQuickItem::parentChanged, inside, [&asked, row] {
        ++asked;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row);
        ASSERT_NE(node, nullptr);
        EXPECT_FALSE(node->isValid());
        if (node->isValid()) {
            EXPECT_EQ(node->role(), QAccessible::ListItem);
        }
    });
    delete row;
    EXPECT_EQ(asked, 1);
}

} // namespace
