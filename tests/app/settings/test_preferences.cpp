// The Preferences facade and the Preference element of the QML pages.

#include "app/settings/Preference.h"
#include "app/settings/Preferences.h"
#include "app/settings/SettingsFiles.h"
#include "SettingsTestSupport.h"
#include "qtvalue/QtValue.h"

#include "tests/support/MessageCapture.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QThread>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

using namespace settingstest;

namespace {

// True only for a QVariant that is valid but holds null, such as QVariant::fromValue(nullptr). A
// default-constructed QVariant is invalid and fails, so these tests can tell a null answer from an
// invalid one.
bool isNullVariant(const QVariant& v) { return v.isValid() && v.isNull(); }

// A store with its facade, published as the Application publishes its own.
struct Published {
    kest::NVDB store{nullptr};
    Preferences preferences{nullptr, &store};
    Published() { Preferences::setInstance(&preferences); }
    ~Published() { Preferences::setInstance(nullptr); }
};

// ---- the facade ----

TEST(Preferences, GetReadsTheValueInForce)
{
    Published p;
    // A quoted suffix such as 'Default writes an attribute of the key, not the key itself. Here
    // "a.def" has only a Default attribute, and "a.unset" is never written.
    p.store.set(key("a.value"), Value(int32_t(5)));
    p.store.set(key("a.off"), Value(false));
    p.store.set(key("a.def'Default"), Value::makeString("d"));

    // The int32_t 5 comes back as a qlonglong, so integers widen on the way out. Comparing against
    // QVariant(5) would fail on the type.
    EXPECT_EQ(p.preferences.get(QStringLiteral("a.value")), QVariant(qlonglong(5)));
    EXPECT_EQ(p.preferences.get(QStringLiteral("a.def")), QVariant(QStringLiteral("d")));
    // An unset key and a string that is no valid key both read as a null variant, not an invalid
    // one.
    for (const char* k : {"a.unset", "not a key"})
        EXPECT_TRUE(isNullVariant(p.preferences.get(QString::fromUtf8(k)))) << k;

    // With a default: only a null from the store gives it.
    const QVariant fallback(QStringLiteral("fallback"));
    // A stored false is not null, so the fallback stays unused. Only the two null cases below
    // return it.
    EXPECT_EQ(p.preferences.get(QStringLiteral("a.off"), fallback), QVariant(false));
    EXPECT_EQ(p.preferences.get(QStringLiteral("a.value"), fallback), QVariant(qlonglong(5)));
    EXPECT_EQ(p.preferences.get(QStringLiteral("a.def"), fallback), QVariant(QStringLiteral("d")));
    EXPECT_EQ(p.preferences.get(QStringLiteral("a.unset"), fallback), fallback);
    EXPECT_EQ(p.preferences.get(QStringLiteral("not a key"), fallback), fallback);
}

// set returns the value in force and announces it only when it changed.
TEST(Preferences, SetSignalsOnlyARealChange)
{
    // The steps run in order on one store, and each depends on the state the one before left. For
    // example, "the same value again" only stays silent because the first step stored 3. The step
    // with 3.0 shows that a double equal to the stored integer counts as no change.
    const struct {
        const char* name;
        const char* key;
        QVariant value;
        QVariant result;
        bool signalled;
    } steps[] = {
        {"a new value", "k.n", QVariant(3), QVariant(qlonglong(3)), true},
        {"the same value again", "k.n", QVariant(3), QVariant(qlonglong(3)), false},
        {"the same number as a double", "k.n", QVariant(3.0), QVariant(qlonglong(3)), false},
        {"another value", "k.n", QVariant(QStringLiteral("x")), QVariant(QStringLiteral("x")), true},
        {"the value the default already shows", "k.d", QVariant(7), QVariant(qlonglong(7)), false},
        {"a read-only key refuses", "k.ro", QVariant(2), QVariant(qlonglong(1)), false},
        {"Max adjusts to the old value", "k.max", QVariant(50), QVariant(qlonglong(10)), false},
        {"Max adjusts to a new value", "k.max", QVariant(9), QVariant(qlonglong(9)), true},
        {"an invalid key", "not a key", QVariant(1), QVariant::fromValue(nullptr), false},
    };
    // k.ro has a Readonly attribute, so writing 2 returns the 1 in force. With k.max'Max at 10,
    // writing 50 is clamped to 10, which equals the old value, so nothing is signalled. Writing 9
    // stays under the Max, so it is stored and announced.
    Published p;
    p.store.set(key("k.d'Default"), Value(int32_t(7)));
    p.store.set(key("k.ro"), Value(int32_t(1)));
    p.store.set(key("k.ro'Readonly"), Value(true));
    p.store.set(key("k.max'Max"), Value(int32_t(10)));
    p.store.set(key("k.max"), Value(int32_t(10)));
    // A signalled step removes its entry with takeFirst, so the spy's count is back at zero for
    // the next step. ASSERT_EQ ends the test before takeFirst could run on an empty spy.
    QSignalSpy spy(&p.preferences, &Preferences::valueChanged);
    for (const auto& s : steps) {
        const QVariant result = p.preferences.set(QString::fromUtf8(s.key), s.value);
        EXPECT_EQ(result, s.result) << s.name;
        ASSERT_EQ(spy.count(), s.signalled ? 1 : 0) << s.name;
        if (s.signalled) {
            const QList<QVariant> args = spy.takeFirst();
            EXPECT_EQ(args.at(0).toString(), QString::fromUtf8(s.key)) << s.name;
            // The signal carries the key and the value in force after the set, not the value
            // passed in.
            EXPECT_EQ(args.at(1), s.result) << s.name;
        }
    }
}

// Destroying the published facade clears the instance. Destroying any other facade leaves it
// alone, as the second block shows.
TEST(Preferences, TheInstanceIsWithdrawnWithTheFacade)
{
    kest::NVDB store(nullptr);
    {
        Preferences preferences(nullptr, &store);
        Preferences::setInstance(&preferences);
        EXPECT_EQ(Preferences::instance(), &preferences);
    }
    EXPECT_EQ(Preferences::instance(), nullptr);

    Preferences kept(nullptr, &store);
    Preferences::setInstance(&kept);
    {
        Preferences other(nullptr, &store);
    } // not the published one
    EXPECT_EQ(Preferences::instance(), &kept);
    // The instance is withdrawn by hand because `kept` outlives the checks.
    Preferences::setInstance(nullptr);
}

// ---- the element in a QML engine ----

class PreferenceQml : public ::testing::Test
{
protected:
    // Looks for QML modules under the resource root, where the Oscillarium module imported by make
    // is found.
    PreferenceQml() { engine.addImportPath(QStringLiteral("qrc:/")); }

    // Elements a and b on one key, the first with a default.
    std::unique_ptr<QObject> make(const QByteArray& body)
    {
        QQmlComponent c(&engine);
        // Each body is wrapped in a QtObject root that imports the module. The qrc URL gives the
        // inline document a base location inside the resources.
        c.setData("import QtQml\nimport Oscillarium\nQtObject {\n" + body + "\n}\n",
                  QUrl(QStringLiteral("qrc:/inline/Preferences.qml")));
        std::unique_ptr<QObject> o(c.create());
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void. Callers ASSERT on the returned pointer instead.
        EXPECT_TRUE(o) << c.errorString().toStdString();
        return o;
    }
    static Preference* element(QObject* root, const char* name)
    {
        // Gives null when the property is missing or holds no Preference.
        return qobject_cast<Preference*>(root->property(name).value<QObject*>());
    }

    // p is declared before engine, so the facade is published before any element is created. It is
    // also destroyed after the engine.
    Published p;
    QQmlEngine engine;
};

// Both elements name app.autoSave, and only a has a default. The shown binding lets a test see the
// value through QML as well as through C++.
const QByteArray kTwoElements = "property Preference a: Preference { name: \"app.autoSave\"; defaultValue: false }\n"
                                "property Preference b: Preference { name: \"app.autoSave\" }\n"
                                "property var shown: a.value";

TEST_F(PreferenceQml, ShowsItsDefaultUntilTheKeyHasOne)
{
    auto o = make(kTwoElements);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->property("shown"), QVariant(false));
    // The key is unset, so a shows its default false. b has no default, so its value is invalid.
    EXPECT_FALSE(element(o.get(), "b")->value().isValid()); // no default of its own: its invalid default

    // A "Default" attribute from a default file wins over the element's.
    Folder folder;
    // loadDefaults stores "true" as the Default attribute of app.autoSave. A newly made pair then
    // shows true for both elements, so the store's default beats a's own default of false.
    loadDefaults(&p.store, folder.write(QStringLiteral("d.nvs"), "app.autoSave := true\n"));
    auto loaded = make(kTwoElements);
    EXPECT_EQ(loaded->property("shown"), QVariant(true));
    EXPECT_EQ(element(loaded.get(), "b")->value(), QVariant(true));
}

TEST_F(PreferenceQml, ElementsOnOneKeyStayInStep)
{
    auto o = make(kTwoElements);
    ASSERT_TRUE(o);
    Preference* a = element(o.get(), "a");
    Preference* b = element(o.get(), "b");
    QSignalSpy aChanged(a, &Preference::valueChanged);
    QSignalSpy bChanged(b, &Preference::valueChanged);
    QSignalSpy announced(&p.preferences, &Preferences::valueChanged);

    // One write through a reaches the store, both elements and the facade, with exactly one signal
    // each.
    a->setProperty("value", true);
    EXPECT_EQ(a->value(), QVariant(true));
    EXPECT_EQ(b->value(), QVariant(true));
    EXPECT_EQ(p.store.get(key("app.autoSave")).toBool(false), true);
    EXPECT_EQ(aChanged.count(), 1);
    EXPECT_EQ(bChanged.count(), 1);
    EXPECT_EQ(announced.count(), 1);

    // Writing the value the key has emits nothing anywhere.
    b->setProperty("value", true);
    p.preferences.set(QStringLiteral("app.autoSave"), true);
    EXPECT_EQ(aChanged.count(), 1);
    EXPECT_EQ(bChanged.count(), 1);
    EXPECT_EQ(announced.count(), 1);

    // A change made elsewhere reaches both; one of another key neither.
    p.preferences.set(QStringLiteral("app.autoSave"), false);
    p.preferences.set(QStringLiteral("app.other"), false);
    EXPECT_EQ(a->value(), QVariant(false));
    EXPECT_EQ(b->value(), QVariant(false));
    EXPECT_EQ(aChanged.count(), 2);
    EXPECT_EQ(bChanged.count(), 2);
}

TEST_F(PreferenceQml, ANewDefaultShowsOnlyWhileTheKeyHasNoValue)
{
    auto o = make(kTwoElements);
    ASSERT_TRUE(o);
    Preference* a = element(o.get(), "a");
    QSignalSpy valueChanged(a, &Preference::valueChanged);
    QSignalSpy defaultChanged(a, &Preference::defaultValueChanged);

    // The key is unset, so the new default is the value shown. Both defaultValueChanged and
    // valueChanged fire, and the QML binding sees true.
    a->setDefaultValue(true); // the key is unset: the default is what shows
    EXPECT_EQ(defaultChanged.count(), 1);
    EXPECT_EQ(valueChanged.count(), 1);
    EXPECT_EQ(o->property("shown"), QVariant(true));

    a->setDefaultValue(true); // unchanged
    EXPECT_EQ(defaultChanged.count(), 1);

    a->setValue(false);
    EXPECT_EQ(valueChanged.count(), 2);
    // Once setValue has stored false, the key's value outranks any default. Changing the default
    // then signals only defaultValueChanged.
    a->setDefaultValue(QStringLiteral("other")); // the key has a value
    EXPECT_EQ(defaultChanged.count(), 2);
    EXPECT_EQ(valueChanged.count(), 2);
    EXPECT_EQ(a->value(), QVariant(false));
}

TEST_F(PreferenceQml, RenamingRebindsTheKey)
{
    p.store.set(key("k.one"), Value(int32_t(1)));
    p.store.set(key("k.two"), Value(int32_t(2)));
    p.store.set(key("k.same"), Value(int32_t(2)));
    auto o = make("property Preference a: Preference { name: \"k.one\" }");
    ASSERT_TRUE(o);
    Preference* a = element(o.get(), "a");
    QSignalSpy nameChanged(a, &Preference::nameChanged);
    QSignalSpy valueChanged(a, &Preference::valueChanged);

    // Moving from k.one (1) to k.two (2) changes the value, so both signals fire. Moving on to
    // k.same, which also holds 2, changes only the name. Setting the same name again changes
    // nothing.
    a->setName(QStringLiteral("k.two"));
    EXPECT_EQ(a->value(), QVariant(qlonglong(2)));
    EXPECT_EQ(nameChanged.count(), 1);
    EXPECT_EQ(valueChanged.count(), 1);
    a->setName(QStringLiteral("k.same")); // the same value: the name only
    EXPECT_EQ(nameChanged.count(), 2);
    EXPECT_EQ(valueChanged.count(), 1);
    a->setName(QStringLiteral("k.same"));
    EXPECT_EQ(nameChanged.count(), 2);

    // After renaming, the element no longer hears its old key but does hear the new one.
    p.preferences.set(QStringLiteral("k.one"), 10); // no longer its key
    EXPECT_EQ(valueChanged.count(), 1);
    p.preferences.set(QStringLiteral("k.same"), 11);
    EXPECT_EQ(a->value(), QVariant(qlonglong(11)));
}

TEST_F(PreferenceQml, AnUnboundElementShowsItsDefaultAndIgnoresWrites)
{
    // Published's constructor had published the facade, so withdrawing it here means the element
    // is created with no facade. Its writes are then dropped, it keeps showing its default of 4,
    // and loadValue fails without touching the store.
    Preferences::setInstance(nullptr); // start-up has not published the facade yet
    auto o = make("property Preference a: Preference { name: \"k.v\"; defaultValue: 4 }");
    ASSERT_TRUE(o);
    Preference* a = element(o.get(), "a");
    a->setValue(5);
    EXPECT_EQ(a->value(), QVariant(4));
    EXPECT_TRUE(p.store.get(key("k.v")).isNull());
    EXPECT_FALSE(a->loadValue(QUrl::fromLocalFile(QStringLiteral("/nonexistent"))));
}

// loadValue: one literal from a local file into the key; every failure is
// false and keeps the key's value, and logs one warning of the file's name,
// the line where there is one, and the reason (a URL that names no local
// file logs nothing).
TEST_F(PreferenceQml, LoadValueReadsOneLiteral)
{
    Folder folder;
    folder.write(QStringLiteral("buttons.kcl"), "[\"reset\",\n \"status\"]\n");
    folder.write(QStringLiteral("unclosed.kcl"), "[\"reset\",\n \"status\"\n");
    folder.write(QStringLiteral("empty.kcl"), "");
    folder.write(QStringLiteral("two.kcl"), "1 2");
    const struct {
        const char* name;
        QUrl url;
        bool loaded;
        QStringList warnings;
    } cases[] = {
        {"an unclosed list",
         QUrl::fromLocalFile(folder.path(QStringLiteral("unclosed.kcl"))),
         false,
         {QStringLiteral("unclosed.kcl:3 Expected ']', found 'EOF'")}},
        {"two literals",
         QUrl::fromLocalFile(folder.path(QStringLiteral("two.kcl"))),
         false,
         {QStringLiteral("two.kcl:1 Unexpected 'value'")}},
        {"an empty file",
         QUrl::fromLocalFile(folder.path(QStringLiteral("empty.kcl"))),
         false,
         {QStringLiteral("empty.kcl: Failed to read")}},
        {"a missing file",
         QUrl::fromLocalFile(folder.path(QStringLiteral("missing.kcl"))),
         false,
         {QStringLiteral("missing.kcl: Failed to open")}},
        {"a URL that is no local file", QUrl(QStringLiteral("https://example.invalid/buttons.kcl")), false, {}},
        {"a list", QUrl::fromLocalFile(folder.path(QStringLiteral("buttons.kcl"))), true, {}},
    };
    for (const auto& c : cases) {
        // Each case first resets the key to "before", so a failed load can be told from a
        // successful one. Each case also gets a fresh element, so its spy starts at zero.
        p.store.set(key("terminal.buttons"), Value::makeString("before"));
        auto o = make("property Preference a: Preference { name: \"terminal.buttons\" }");
        ASSERT_TRUE(o);
        Preference* a = element(o.get(), "a");
        QSignalSpy valueChanged(a, &Preference::valueChanged);
        MessageCapture warnings;
        bool loaded = false;
        // Calling by name through the meta-object checks that loadValue can be invoked from QML,
        // not only from C++.
        ASSERT_TRUE(QMetaObject::invokeMethod(a, "loadValue", Q_RETURN_ARG(bool, loaded), Q_ARG(QUrl, c.url)));
        EXPECT_EQ(loaded, c.loaded) << c.name;
        EXPECT_EQ(warnings.texts(QtWarningMsg), c.warnings) << c.name;
        if (c.loaded) {
            // The typed text is compact, with no blanks after commas.
            EXPECT_EQ(typed(p.store.get(key("terminal.buttons"))), "[\"reset\",\"status\"]") << c.name;
            EXPECT_EQ(a->value(), QVariant(QVariantList{QStringLiteral("reset"), QStringLiteral("status")})) << c.name;
            EXPECT_EQ(valueChanged.count(), 1) << c.name;
        } else {
            EXPECT_EQ(typed(p.store.get(key("terminal.buttons"))), "\"before\"") << c.name;
            EXPECT_EQ(valueChanged.count(), 0) << c.name;
        }
    }
}

// loadList: the same, for lists only; a value of another shape (here also
// loadValue's) leaves the key as it was.
TEST_F(PreferenceQml, LoadListStoresOnlyAList)
{
    Folder folder;
    folder.write(QStringLiteral("buttons.kcl"), "[{\"label\": \"Reset\", \"command\": \"*RST\"}]\n");
    folder.write(QStringLiteral("empty-list.kcl"), "[]");
    folder.write(QStringLiteral("number.kcl"), "5\n");
    folder.write(QStringLiteral("map.kcl"), "{\"width\": 3}");
    folder.write(QStringLiteral("text.kcl"), "\"[1, 2]\"");
    folder.write(QStringLiteral("unclosed.kcl"), "[\"reset\",\n \"status\"\n");
    folder.write(QStringLiteral("empty.kcl"), "");
    const struct {
        const char* file;
        const char* stored; // the key afterwards, as typed text
        QStringList warnings;
    } cases[] = {
        {"buttons.kcl", "[{\"command\":\"*RST\",\"label\":\"Reset\"}]", {}},
        {"empty-list.kcl", "[]", {}},
        {"number.kcl", "\"before\"", {QStringLiteral("number.kcl: Not a list")}},
        {"map.kcl", "\"before\"", {QStringLiteral("map.kcl: Not a list")}},
        {"text.kcl", "\"before\"", {QStringLiteral("text.kcl: Not a list")}},
        {"unclosed.kcl", "\"before\"", {QStringLiteral("unclosed.kcl:3 Expected ']', found 'EOF'")}},
        {"empty.kcl", "\"before\"", {QStringLiteral("empty.kcl: Failed to read")}},
        {"missing.kcl", "\"before\"", {QStringLiteral("missing.kcl: Failed to open")}},
    };
    for (const auto& c : cases) {
        p.store.set(key("terminal.buttons"), Value::makeString("before"));
        auto o = make("property Preference a: Preference { name: \"terminal.buttons\" }");
        ASSERT_TRUE(o);
        Preference* a = element(o.get(), "a");
        MessageCapture warnings;
        bool loaded = false;
        const QUrl url = QUrl::fromLocalFile(folder.path(QString::fromLatin1(c.file)));
        ASSERT_TRUE(QMetaObject::invokeMethod(a, "loadList", Q_RETURN_ARG(bool, loaded), Q_ARG(QUrl, url)));
        // A case succeeds exactly when it expects no warning. Every failure leaves "before" in the
        // key.
        EXPECT_EQ(loaded, c.warnings.isEmpty()) << c.file;
        EXPECT_EQ(warnings.texts(QtWarningMsg), c.warnings) << c.file;
        EXPECT_EQ(typed(p.store.get(key("terminal.buttons"))), c.stored) << c.file;
    }
    // loadValue itself still takes any shape.
    auto o = make("property Preference a: Preference { name: \"terminal.buttons\" }");
    ASSERT_TRUE(o);
    // After the loadList checks, the same number file loads through loadValue and stores 5.
    EXPECT_TRUE(element(o.get(), "a")->loadValue(QUrl::fromLocalFile(folder.path(QStringLiteral("number.kcl")))));
    EXPECT_EQ(typed(p.store.get(key("terminal.buttons"))), "5");
}

TEST_F(PreferenceQml, LoadValueWithoutANameIsFalse)
{
    Folder folder;
    const QString path = folder.write(QStringLiteral("v.kcl"), "5");
    auto o = make("property Preference a: Preference { }");
    ASSERT_TRUE(o);
    MessageCapture warnings;
    // With no name, the element fails without logging any warning.
    EXPECT_FALSE(element(o.get(), "a")->loadValue(QUrl::fromLocalFile(path)));
    EXPECT_TRUE(warnings.texts(QtWarningMsg).isEmpty());
}

// A write on a worker thread reaches an element on the GUI thread through
// the event loop, never directly on the worker.
TEST_F(PreferenceQml, AWriteOnAWorkerThreadArrivesQueued)
{
    auto o = make(kTwoElements);
    ASSERT_TRUE(o);
    Preference* a = element(o.get(), "a");
    QSignalSpy valueChanged(a, &Preference::valueChanged);
    QThread* emittedOn = nullptr;
    // The DirectConnection runs the lambda on whichever thread emits, so emittedOn records the
    // thread of the facade's own signal.
    QObject::connect(
        &p.preferences, &Preferences::valueChanged, &p.preferences,
        [&emittedOn] { emittedOn = QThread::currentThread(); }, Qt::DirectConnection);

    Preferences& preferences = p.preferences;
    std::unique_ptr<QThread> worker(
        QThread::create([&preferences] { preferences.set(QStringLiteral("app.autoSave"), true); }));
    worker->start();
    ASSERT_TRUE(worker->wait());
    EXPECT_EQ(emittedOn, worker.get());
    // The facade emitted on the worker, but the element lives on the main thread. Its update is
    // therefore queued, and a still shows false until the event loop runs.
    EXPECT_EQ(valueChanged.count(), 0); // queued, not yet delivered
    EXPECT_EQ(a->value(), QVariant(false));

    // Delivers the queued update. a changes once, and b, on the same key, follows.
    QCoreApplication::processEvents();
    EXPECT_EQ(valueChanged.count(), 1);
    EXPECT_EQ(a->value(), QVariant(true));
    EXPECT_EQ(element(o.get(), "b")->value(), QVariant(true));
}

} // namespace
