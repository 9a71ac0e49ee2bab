// The settings file reader: statements, includes, keys and messages.

#include "app/settings/SettingsFiles.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace settingstest;

namespace {

// Counts what the store tells its listeners.
class CountingListener : public kest::NVDB_Listener
{
public:
    // Counts each notification from the store. The load-mode test expects none during a load.
    void nvdbUpdated(const Value&, const Value&) override { ++calls; }
    int calls = 0;
};

std::unique_ptr<kest::NVDB> newStore() { return std::make_unique<kest::NVDB>(nullptr); }

// One file read in settings mode (or defaults mode) into a fresh store: the
// messages it gives and the typed text of the keys it should have set.
TEST(SettingsFiles, StatementsKeysAndMessages)
{
    // A typed text of "null" in keys means the key was never set. Messages take the form
    // "t.nvd:line reason".
    struct Case {
        const char* name;
        QByteArray text;
        bool defaults;
        std::vector<std::pair<const char*, const char*>> keys; // key, typed text of get(key)
        std::vector<std::string> messages;
    };
    // The cases show how statements are split. An indented line continues the statement before it,
    // so a `//` statement also swallows its indented continuation, which is why b stays unset. A
    // blank line joins the preceding statement. A `#include` without a quoted name is read as the
    // statement that follows the keyword.
    const Case cases[] = {
        {"a list closed on an indented line is one statement",
         "a := [1,\n  2]\nb := 3\n",
         false,
         {{"a", "[1,2]"}, {"b", "3"}},
         {}},
        {"a blank line belongs to the statement before it", "a := 1\n\nb := 2", false, {{"a", "1"}, {"b", "2"}}, {}},
        {"a // statement is ignored with its continuation lines",
         "// a := 1\n  b := 2\n\nc := 3\n",
         false,
         {{"a", "null"}, {"b", "null"}, {"c", "3"}},
         {}},
        {"no blanks around :=", "a:=5\n", false, {{"a", "5"}}, {}},
        {"Kcl comments inside a value", "a := [1, // one\n  2] // two\n", false, {{"a", "[1,2]"}}, {}},
        {"the first line may be indented", "  a := 1\nb := 2\n", false, {{"a", "1"}, {"b", "2"}}, {}},
        {"CR LF line ends", "a := [1,\r\n  2]\r\nb := \"x\"\r\n", false, {{"a", "[1,2]"}, {"b", "\"x\""}}, {}},
        {"a byte-order mark before the first key",
         "\xEF\xBB\xBF"
         "a := 1\n",
         false,
         {{"a", "1"}},
         {}},
        {"UTF-8 text passes unchanged", "s := \"\xC3\xA9t\xC3\xA9\"\n", false, {{"s", "\"\xC3\xA9t\xC3\xA9\""}}, {}},
        {"an unquoted #include is read as the statement after the keyword",
         "#include a := 1\n#INCLUDEb:=2\n",
         false,
         {{"a", "1"}, {"b", "2"}},
         {}},
        {"a blank between : and =, and = alone, are malformed",
         "a : = 1\nb = 2\n:= 3\nc = 4 := 5\nd\nok := 1\n",
         false,
         {{"a", "null"}, {"b", "null"}, {"ok", "1"}},
         {"t.nvd:1 Malformed statement", "t.nvd:2 Malformed statement", "t.nvd:3 Malformed statement",
          "t.nvd:4 Malformed statement", "t.nvd:5 Malformed statement"}},
        {"keys that fail the path syntax",
         "a b := 1\n2a := 1\nx'y'z := 1\nok := 1\n",
         false,
         {{"ok", "1"}},
         {"t.nvd:1 Invalid path", "t.nvd:2 Invalid path", "t.nvd:3 Invalid path"}},
        {"nothing after := is reported on the statement's line",
         "a := 1\n\nb :=\nc := 2\n",
         false,
         {{"a", "1"}, {"b", "null"}, {"c", "2"}},
         {"t.nvd:3 Expected literal value"}},
        {"a value that is no literal on the first line is reported on line 1",
         "a := inf\nb := -inf\nc := 1\n",
         false,
         {{"a", "null"}, {"b", "null"}, {"c", "1"}},
         {"t.nvd:1 Expected literal value", "t.nvd:2 Expected 'value', found 'symbol'"}},
        {"a parse error on a continuation line has that line",
         "a := 1\nb := [1,\n  2 3]\nc := 4\n",
         false,
         {{"b", "null"}, {"c", "4"}},
         {"t.nvd:3 Expected ']', found 'value'"}},
        {"a value that begins on the line after the :=",
         "b :=\n  [1,\n   x]\n",
         false,
         {{"b", "null"}},
         {"t.nvd:3 Expected literal value"}},
        {"a key that spans lines counts from its :=",
         "b\n  := [1,\n  2 3]\n",
         false,
         {{"b", "null"}},
         {"t.nvd:3 Expected ']', found 'value'"}},
        {"defaults: a key without ' is its Default attribute",
         "x := 1\ny'Min := 0\n",
         true,
         {{"x'Default", "1"}, {"x", "1"}, {"y'Min", "0"}, {"y'Default", "null"}},
         {}},
        {"settings: a key is its value", "x := 1\n", false, {{"x'Default", "null"}, {"x", "1"}}, {}},
        {"a value the validators would refuse is stored as written",
         "x'Max := 10\nx := 50\n",
         false,
         {{"x", "50"}},
         {}},
        {"a read-only key is loaded all the same", "x'Readonly := true\nx := 5\n", false, {{"x", "5"}}, {}},
    };
    // Each case gets a fresh folder and store, so no case sees another's keys. The file is always
    // t.nvd, which is the prefix of every message.
    for (const Case& c : cases) {
        Folder folder;
        const QString path = folder.write(QStringLiteral("t.nvd"), c.text);
        auto store = newStore();
        const Value messages = c.defaults ? loadDefaults(store.get(), path) : loadSettings(store.get(), path);
        EXPECT_EQ(texts(messages), c.messages) << c.name;
        for (const auto& [k, expected] : c.keys)
            EXPECT_EQ(typed(store->get(key(k))), expected) << c.name << ": " << k;
    }
}

// A value that begins with "function" is compiled as a function definition;
// its errors count lines like those of literals.
TEST(SettingsFiles, FunctionValuesAreCompiled)
{
    // With minArgs of -1, nothing should be stored under the key. In the first case, b has a
    // default, so the function takes 1 to 2 arguments.
    const struct {
        const char* name;
        QByteArray text;
        const char* key; // where the function goes
        int minArgs;     // -1: nothing stored
        int maxArgs;
        std::vector<std::string> messages;
    } cases[] = {
        {"a definition over several lines",
         "f := function (a, b := 2)\n    return a + b;\n  end function\nnext := 1\n",
         "f",
         1,
         2,
         {}},
        {"a definition that begins on the next line", "f :=\n  function () return 1; end function\n", "f", 0, 0, {}},
        {"an attribute that holds code", "f'OnRead := function (k) return k; end function\n", "f'OnRead", 1, 1, {}},
        {"an error on the definition's second line",
         "x := 1\nf := function (a)\n    return a +;\n  end function\nnext := 1\n",
         "f",
         -1,
         -1,
         {"t.nvd:3 Expected operand"}},
        {"an error of the semantic analysis",
         "f := function (a, a)\n  end function\n",
         "f",
         -1,
         -1,
         {"t.nvd:1 Duplicate parameter name"}},
        {"text after the definition",
         "f := function (a) return a; end function extra\n",
         "f",
         -1,
         -1,
         {"t.nvd:1 Unexpected 'symbol'"}},
        {"a word that only begins with function",
         "\nf := functional\n",
         "f",
         -1,
         -1,
         {"t.nvd:2 Expected function definition"}},
    };
    for (const auto& c : cases) {
        Folder folder;
        auto store = newStore();
        const Value messages = loadSettings(store.get(), folder.write(QStringLiteral("t.nvd"), c.text));
        EXPECT_EQ(texts(messages), c.messages) << c.name;
        const Value f = store->get(key(c.key));
        if (c.minArgs < 0) {
            EXPECT_FALSE(f.isFunction()) << c.name << ": " << typed(f);
            continue;
        }
        ASSERT_TRUE(f.isFunction()) << c.name << ": " << typed(f);
        EXPECT_EQ(f.minArgs(), c.minArgs) << c.name;
        EXPECT_EQ(f.maxArgs(), c.maxArgs) << c.name;
    }

    // Inside a literal, the literal reader compiles the definition.
    Folder folder;
    auto store = newStore();
    const QString path = folder.write(QStringLiteral("t.nvd"), "f := [1, function (x) return x; end function]\n");
    // A definition inside a list loads without any message, and the list then holds a function.
    EXPECT_EQ(loadSettings(store.get(), path).size(), 0);
    EXPECT_TRUE(store->get(key("f")).at(2).isFunction()) << typed(store->get(key("f")));
}

TEST(SettingsFiles, MissingOrUnreadableFilesGiveNoMessage)
{
    Folder folder;
    folder.write(QStringLiteral("folder/x.nvs"), "x := 1\n");
    // "folder" exists as a directory because x.nvs was written inside it. Neither the missing file
    // nor the folder gives a message or stores a key.
    for (const QString& path : {folder.path(QStringLiteral("absent.nvd")), folder.path(QStringLiteral("folder"))}) {
        auto store = newStore();
        const Value messages = loadSettings(store.get(), path);
        EXPECT_TRUE(messages.isList());
        EXPECT_EQ(messages.size(), 0) << path.toStdString();
        int entries = 0;
        store->forEach([&entries](const Value&, const Value&) { ++entries; });
        EXPECT_EQ(entries, 0);
    }
}

// The load mode holds for the one call only: nothing read reaches the
// listeners or the validators, everything after does.
TEST(SettingsFiles, LoadModeHoldsForTheCallOnly)
{
    Folder folder;
    // The defaults file sets a Max of 10, yet the settings file stores 50. Validators do not run
    // during a load, and the listener hears nothing.
    const QString defaults = folder.write(QStringLiteral("d.nvs"), "x'Max := 10\nx := 3\n");
    const QString user = folder.write(QStringLiteral("app.nvd"), "x := 50\nbad\n");
    auto store = newStore();
    CountingListener listener;
    store->addListener(&listener);

    EXPECT_EQ(loadDefaults(store.get(), defaults).size(), 0);
    EXPECT_EQ(texts(loadSettings(store.get(), user)), std::vector<std::string>{"app.nvd:2 Malformed statement"});
    EXPECT_EQ(listener.calls, 0);
    EXPECT_EQ(typed(store->get(key("x"))), "50");

    // After the load, a normal set applies Max again: 70 is clamped to 10 and the listener is
    // notified once.
    EXPECT_EQ(typed(store->set(key("x"), Value(int32_t(70)))), "10"); // "Max" clamps again
    EXPECT_EQ(listener.calls, 1);
    // The listener is declared after the store and so is destroyed first; removing it keeps the
    // store from holding its address.
    store->removeListener(&listener);
}

TEST(SettingsFiles, LoadSettingsFileAppendsToTheCallersList)
{
    Folder folder;
    const QString path = folder.write(QStringLiteral("t.nvs"), "bad\n");
    auto store = newStore();
    Value messages = Value::makeList(2);
    messages.append(Value::makeString("earlier"), true);
    // Each call appends its messages after the caller's existing entries. Two reads of the same
    // bad file give the same message twice.
    loadSettingsFile(store.get(), path, messages, false);
    loadSettingsFile(store.get(), path, messages, false);
    const std::vector<std::string> expected = {"earlier", "t.nvs:1 Malformed statement", "t.nvs:1 Malformed statement"};
    EXPECT_EQ(texts(messages), expected);
}

// An include is read at its place, relative to the including file, with the
// same defaults flag; its own includes are relative to it.
TEST(SettingsFiles, IncludesAreReadWhereTheyStand)
{
    Folder folder;
    // The include is read where it stands. "order" ends as inner, but main's own "last", after the
    // include, overrides inner's. "#Include" matches regardless of case and of blanks around the
    // name. leaf.nvs resolves against sub/, so the top-level leaf.nvs with "wrong" is never read.
    const QString main =
        folder.write(QStringLiteral("main.nvs"), "order := \"main\"\n#include \"sub/inner.nvs\"\nlast := \"main\"\n");
    folder.write(QStringLiteral("sub/inner.nvs"), "order := \"inner\"\nlast := \"inner\"\n#Include  \"leaf.nvs\"  \n");
    folder.write(QStringLiteral("sub/leaf.nvs"), "leaf := true\n");
    folder.write(QStringLiteral("leaf.nvs"), "leaf := false\nwrong := true\n");

    auto settings = newStore();
    EXPECT_EQ(loadSettings(settings.get(), main).size(), 0);
    EXPECT_EQ(typed(settings->get(key("order"))), "\"inner\"");
    EXPECT_EQ(typed(settings->get(key("last"))), "\"main\"");
    EXPECT_EQ(typed(settings->get(key("leaf"))), "true");
    EXPECT_EQ(typed(settings->get(key("wrong"))), "null");

    auto defaults = newStore();
    // Included files are read in defaults mode too, so their keys become Default attributes.
    EXPECT_EQ(loadDefaults(defaults.get(), main).size(), 0);
    EXPECT_EQ(typed(defaults->get(key("order'Default"))), "\"inner\"");
    EXPECT_EQ(typed(defaults->get(key("leaf'Default"))), "true");
}

#ifdef Q_OS_UNIX
// Devices, pipes and folders are no settings files: a device such as
// /dev/zero would grow the program without end, a pipe such as /dev/stdin
// would hold start-up until someone writes to it. Neither is read, as an
// include or as the file itself, and neither is a file too large for the
// reader (a sparse one: it takes no room on the disk).
TEST(SettingsFiles, IncludesReadPlainFilesOnly)
{
    Folder folder;
    // These are a link to /dev/zero, a FIFO, a link to that FIFO, a folder, and below a sparse
    // file one byte past INT_MAX.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder.path(QStringLiteral("zero.nvs"))));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.path(QStringLiteral("pipe.nvs"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(folder.path(QStringLiteral("pipe.nvs")), folder.path(QStringLiteral("stdin.nvs"))));
    QDir(folder.path(QString())).mkdir(QStringLiteral("folder.nvs"));
    {
        QFile large(folder.path(QStringLiteral("large.nvs")));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.resize(qint64(INT_MAX) + 1));
    }
    folder.write(QStringLiteral("plain.nvs"), "plain := true\n");
    const QString main = folder.write(QStringLiteral("app.nvd"), "first := 1\n"
                                                                 "#include \"zero.nvs\"\n"
                                                                 "#include \"pipe.nvs\"\n"
                                                                 "#include \"stdin.nvs\"\n"
                                                                 "#include \"folder.nvs\"\n"
                                                                 "#include \"large.nvs\"\n"
                                                                 "#include \"plain.nvs\"\n"
                                                                 "last := 2\n");
    auto store = newStore();
    // Each rejected include gives a message on its own line, naming the include as written. The
    // statements around them, and the plain include, still load.
    const std::vector<std::string> expected = {
        "app.nvd:2 Not a regular file: zero.nvs",  "app.nvd:3 Not a regular file: pipe.nvs",
        "app.nvd:4 Not a regular file: stdin.nvs", "app.nvd:5 Not a regular file: folder.nvs",
        "app.nvd:6 File too large: large.nvs",
    };
    EXPECT_EQ(texts(loadSettings(store.get(), main)), expected);
    EXPECT_EQ(typed(store->get(key("first"))), "1");
    EXPECT_EQ(typed(store->get(key("plain"))), "true");
    EXPECT_EQ(typed(store->get(key("last"))), "2");

    // Named as the file itself, none of them is read, and none gives a message.
    for (const char* name : {"zero.nvs", "pipe.nvs", "stdin.nvs", "folder.nvs", "large.nvs"}) {
        auto alone = newStore();
        EXPECT_EQ(loadSettings(alone.get(), folder.path(QString::fromLatin1(name))).size(), 0) << name;
        int entries = 0;
        alone->forEach([&entries](const Value&, const Value&) { ++entries; });
        EXPECT_EQ(entries, 0) << name;
    }
}
#endif

// The broken fixture: one message per bad statement, in the order met, and
// everything else loads.
TEST(SettingsFiles, BrokenFixtureGivesTheExpectedMessages)
{
    // The fixture folder comes from OSC_SETTINGS_FIXTURES, a macro defined at build time. Messages
    // appear in reading order, so the cycle.nvs message falls between those of broken.nvs, at the
    // point where that include is read.
    const QString dir = QStringLiteral(OSC_SETTINGS_FIXTURES "/broken");
    auto store = newStore();
    const Value messages = loadSettings(store.get(), dir + QStringLiteral("/broken.nvs"));
    const std::vector<std::string> expected = {
        "broken.nvs:9 Malformed statement",
        "broken.nvs:10 Malformed statement",
        "broken.nvs:11 Invalid path",
        "broken.nvs:13 Expected literal value",
        "broken.nvs:14 File not found: missing.nvs",
        "broken.nvs:15 Illegal path: absolute.nvs",
        "cycle.nvs:2 Include cycle: broken.nvs",
        "broken.nvs:17 Include cycle: broken.nvs",
        "broken.nvs:18 Include cycle: broken.nvs",
        "broken.nvs:21 Expected ']', found 'value'",
    };
    EXPECT_EQ(texts(messages), expected);

    // cycle.first and cycle.after being true shows that the included file loads on both sides of
    // its own refused include.
    const std::pair<const char*, const char*> keys[] = {
        {"list", "[1,2,3]"},     {"ignored", "null"},     {"included", "\"upper-case keyword\""},
        {"cycle.first", "true"}, {"cycle.after", "true"}, {"last", "\"loaded\""},
        {"spaced", "null"},      {"alone", "null"},       {"empty", "null"},
    };
    for (const auto& [k, typedText] : keys)
        EXPECT_EQ(typed(store->get(key(k))), typedText) << k;
}

} // namespace
