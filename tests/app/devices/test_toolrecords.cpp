#include "app/devices/ToolRecord.h"

#include "tests/app/devices/KclLiteral.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "id:text:priority", with "!" before the id for a tool that needs a
// connection (shown disabled).
ToolRecord tool(const std::string& text)
{
    ToolRecord record;
    std::string rest = text;
    if (!rest.empty() && rest.front() == '!') {
        record.requiresConnection = true;
        record.enabled = false;
        rest.erase(0, 1);
    }
    const size_t a = rest.find(':');
    const size_t b = rest.find(':', a + 1);
    record.id = QByteArray::fromStdString(rest.substr(0, a));
    record.text = QString::fromStdString(rest.substr(a + 1, b - a - 1));
    record.priority = std::stoi(rest.substr(b + 1));
    return record;
}

ToolRecords tools(const std::vector<std::string>& texts)
{
    ToolRecords records;
    for (const std::string& text : texts)
        records.append(tool(text));
    return records;
}

bool sameRecord(const ToolRecord& a, const ToolRecord& b)
{
    return a.id == b.id && a.showsSameAs(b) && a.priority == b.priority && a.requiresConnection == b.requiresConnection;
}

// Logs every step and checks that the steps come in begin/end pairs, with
// the rows changed only between them, as a view relies on.
class StepLog : public ToolRowObserver
{
public:
    explicit StepLog(const ToolRecords& rows) : m_rows(rows) {}

    std::vector<std::string> steps;

    void beginRemoveRow(int row) override
    {
        begin("remove " + std::to_string(row));
        ASSERT_LT(row, m_rows.size());
        m_expectedSize = m_rows.size() - 1;
    }
    void endRemoveRow() override { end(); }
    void beginMoveRow(int from, int to) override
    {
        begin("move " + std::to_string(from) + ">" + std::to_string(to));
        ASSERT_LT(to, from);
        m_expectedSize = m_rows.size();
    }
    void endMoveRow() override { end(); }
    void rowChanged(int row) override
    {
        ASSERT_FALSE(m_open);
        ASSERT_LT(row, m_rows.size());
        steps.push_back("change " + std::to_string(row));
    }
    void beginInsertRow(int row) override
    {
        begin("insert " + std::to_string(row));
        ASSERT_LE(row, m_rows.size());
        m_expectedSize = m_rows.size() + 1;
    }
    void endInsertRow() override { end(); }

private:
    void begin(const std::string& step)
    {
        ASSERT_FALSE(m_open) << step << " begins inside another step";
        m_open = true;
        ASSERT_EQ(m_rows.size(), m_sizeBefore) << step << ": rows changed outside a step";
        steps.push_back(step);
    }
    void end()
    {
        ASSERT_TRUE(m_open);
        m_open = false;
        ASSERT_EQ(m_rows.size(), m_expectedSize) << "the rows did not change as announced";
        m_sizeBefore = m_rows.size();
    }

    const ToolRecords& m_rows;
    qsizetype m_sizeBefore = m_rows.size();
    qsizetype m_expectedSize = 0;
    bool m_open = false;
};

TEST(ToolRecords, ReadFromItemsWithTheirFallbacks)
{
    const kest::Value items = kclLiteral(R"x([
        {"text": "Alpha", "tooltip": "tip", "icon": "a.png", "qml": "./A.qml", "script": "run()"},
        "not a map",
        {"text": "Gamma", "connected": true},
        {"id": "named", "text": "Delta", "priority": 7, "connected": 1},
        {"id": 12, "text": 5, "tooltip": ["x"]}
    ])x");
    const ToolRecords records = makeToolRecords(items, false);
    ASSERT_EQ(records.size(), 4);

    // "priority" 7 sorts first; the others keep their order.
    EXPECT_EQ(records.at(0).id, "named");
    EXPECT_EQ(records.at(0).priority, 7);
    EXPECT_FALSE(records.at(0).requiresConnection) << "only the boolean true asks for a connection";
    EXPECT_TRUE(records.at(0).enabled);

    const ToolRecord& alpha = records.at(1);
    EXPECT_EQ(alpha.id, "1");
    EXPECT_EQ(alpha.text, "Alpha");
    EXPECT_EQ(alpha.tooltip, "tip");
    EXPECT_EQ(alpha.icon, "a.png");
    EXPECT_EQ(alpha.qml, "./A.qml");
    EXPECT_EQ(alpha.script, "run()");
    EXPECT_EQ(alpha.priority, 1000001);

    // Positions count the item that is no map, too.
    const ToolRecord& gamma = records.at(2);
    EXPECT_EQ(gamma.id, "3");
    EXPECT_EQ(gamma.priority, 1000003);
    EXPECT_TRUE(gamma.requiresConnection);
    EXPECT_FALSE(gamma.enabled);

    // An id or text that is no text falls back.
    const ToolRecord& fifth = records.at(3);
    EXPECT_EQ(fifth.id, "5");
    EXPECT_EQ(fifth.text, "");
    EXPECT_EQ(fifth.tooltip, "");
    EXPECT_EQ(fifth.priority, 1000005);

    const ToolRecords connected = makeToolRecords(items, true);
    EXPECT_TRUE(connected.at(2).enabled);
}

TEST(ToolRecords, EqualPrioritiesKeepTheirOrderAndNonListsGiveNothing)
{
    const ToolRecords records = makeToolRecords(
        kclLiteral(R"([{"id": "c", "priority": 3}, {"id": "a", "priority": 1}, {"id": "b", "priority": 3},
                    {"id": "z"}, {"id": "d", "priority": 3}, {"id": "late", "priority": 1000001}])"),
        false);
    QList<QByteArray> ids;
    for (const ToolRecord& r : records)
        ids << r.id;
    EXPECT_EQ(ids, (QList<QByteArray>{"a", "c", "b", "d", "late", "z"}));

    EXPECT_TRUE(makeToolRecords(kclLiteral(R"({"id": "a"})"), false).isEmpty());
    EXPECT_TRUE(makeToolRecords(kest::Value(), false).isEmpty());
}

TEST(ToolRowSync, ReportsEachRowStep)
{
    struct Case {
        const char* what;
        std::vector<std::string> before;
        std::vector<std::string> after; // in priority order
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"fill an empty list", {}, {"a:A:1", "b:B:2", "c:C:3"}, {"insert 0", "insert 1", "insert 2"}},
        {"nothing changed", {"a:A:1", "b:B:2"}, {"a:A:1", "b:B:2"}, {}},
        {"a priority alone is no shown change", {"a:A:1", "b:B:2"}, {"a:A:0", "b:B:2"}, {}},
        {"empty the list", {"a:A:1", "b:B:2"}, {}, {"remove 0", "remove 0"}},
        {"drop the middle", {"a:A:1", "b:B:2", "c:C:3"}, {"a:A:1", "c:C:3"}, {"remove 1"}},
        {"a changed text", {"a:A:1", "b:B:2"}, {"a:A:1", "b:Bee:2"}, {"change 1"}},
        {"enabled is shown", {"a:A:1", "b:B:2"}, {"a:A:1", "!b:B:2"}, {"change 1"}},
        {"last moves to the top", {"a:A:1", "b:B:2", "c:C:3"}, {"c:C:0", "a:A:1", "b:B:2"}, {"move 2>0"}},
        {"first moves down", {"a:A:1", "b:B:2", "c:C:3"}, {"b:B:2", "c:C:3", "a:A:9"}, {"move 1>0", "move 2>1"}},
        {"insert between", {"a:A:1", "c:C:3"}, {"a:A:1", "b:B:2", "c:C:3", "d:D:4"}, {"insert 1", "insert 3"}},
        // Removals first, then moves, then changes (at the rows' new places),
        // then insertions.
        {"all at once",
         {"a:A:1", "b:B:2", "c:C:3", "d:D:4"},
         {"e:E:0", "d:Dee:1", "b:B:2", "f:F:5"},
         {"remove 0", "remove 1", "move 1>0", "change 0", "insert 0", "insert 3"}},
        // Equal priorities: the records' order wins, so that rows and
        // records stay row for row alike.
        {"equal priorities in a new order", {"b:B:5", "a:A:7"}, {"a:A:5", "b:B:5"}, {"move 1>0"}},
        // Two tools of one id are two rows.
        {"ids twice", {}, {"x:First:1", "x:Second:2"}, {"insert 0", "insert 1"}},
        {"one of two ids goes", {"x:First:1", "x:Second:2"}, {"x:Second:2"}, {"remove 1", "change 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRecords rows = tools(c.before);
        const ToolRecords fresh = tools(c.after);
        StepLog log(rows);
        syncToolRows(rows, fresh, log);
        EXPECT_EQ(log.steps, c.steps);
        ASSERT_EQ(rows.size(), fresh.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            EXPECT_TRUE(sameRecord(rows.at(i), fresh.at(i))) << "row " << i;
    }
}

} // namespace
