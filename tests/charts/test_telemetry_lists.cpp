// The parameter and series lists of a telemetry: sorted by id, grown one row
// at a time, emptied when the telemetry goes. Both lists run through the
// same cases.

#include "charts/TelemetryLists.h"
#include "session/Telemetry.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr int kObjectRole = 256;

// One instance of the parameterized suite: how to build the list, how to put an object into a
// telemetry, and the role name and column-0 header this list is expected to report.
struct ListKind {
    const char* name;
    std::function<TelemetryObjectList*()> make;
    // Adds an object of that id (its name from the id) and returns it.
    std::function<QObject*(Telemetry&, int id)> add;
    QByteArray roleName;
    QString header;
    // Any cell, also one the model would not hand out itself.
    std::function<QModelIndex(const TelemetryObjectList*, int row, int column)> cell;
};

// Wraps a list only to reach the protected createIndex, so a test can build an index for a cell
// that index() would refuse, such as row -1 or column 1.
template <class List>
struct WithAnyCell : List {
    QModelIndex cell(int row, int column) const { return this->createIndex(row, column); }
};

// The static_cast is sound only because kKinds pairs each make with the anyCell of the same List,
// so the list under test really is a WithAnyCell<List>.
template <class List>
QModelIndex anyCell(const TelemetryObjectList* list, int row, int column)
{
    return static_cast<const WithAnyCell<List>*>(list)->cell(row, column);
}

QObject* addParameter(Telemetry& t, int id)
{
    // addParameter returns an id, which findParameter turns back into the object. The name is "p"
    // plus the id, so id 7 gives "p7"; every other argument is fixed, since these tests look only
    // at ordering by id.
    return t.findParameter(t.addParameter(id, "p" + QByteArray::number(id), 3, false, 1, {}, {}));
}

QObject* addSeries(Telemetry& t, int id)
{
    // The series is built without a parent and handed to insertSeries; the returned id is looked
    // up again so the caller gets the object as the telemetry holds it.
    return t.findSeries(t.insertSeries(new TelemetrySeries(nullptr, id, QStringLiteral("s%1").arg(id), {})));
}

// Each entry runs every TEST_P once, and its name becomes the instance suffix in the test name.
const ListKind kKinds[] = {
    {"parameters", [] { return new WithAnyCell<TelemetryParameterList>; }, addParameter, "parameter", "Parameter",
     anyCell<TelemetryParameterList>},
    {"series", [] { return new WithAnyCell<TelemetrySeriesList>; }, addSeries, "series", "Series",
     anyCell<TelemetrySeriesList>},
};

// What the model tester found. The lists hand their objects out under the
// display role too, which the tester expects to be text: that one finding
// is by design, any other fails the test.
QStringList g_testerFindings;
// Kept so that collectFindings can pass through messages that are not tester findings, and so
// TearDown can put the handler back.
QtMessageHandler g_previousHandler = nullptr;

void collectFindings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("FAIL!")))
        g_testerFindings << message;
    else
        g_previousHandler(type, context, message);
}

class TelemetryLists : public testing::TestWithParam<ListKind>
{
protected:
    void SetUp() override
    {
        g_testerFindings.clear();
        // Installed before the tester is built, so findings from the checks the tester makes on
        // construction are caught as well.
        g_previousHandler = qInstallMessageHandler(collectFindings);
        list.reset(GetParam().make());
        tester = std::make_unique<QAbstractItemModelTester>(list.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    void TearDown() override
    {
        // The tester goes first so that anything it reports while shutting down still lands in
        // g_testerFindings before the old handler returns.
        tester.reset();
        qInstallMessageHandler(g_previousHandler);
        for (const QString& finding : std::as_const(g_testerFindings))
            EXPECT_TRUE(finding.contains(QLatin1String("variant.canConvert<QString>()"))) << finding.toStdString();
    }
    // Reads column 0 of a row under the given role, the object role by default; a cell with no
    // object yields null.
    QObject* at(int row, int role = kObjectRole) const
    {
        return list->data(list->index(row, 0), role).value<QObject*>();
    }
    QList<QObject*> rows() const
    {
        QList<QObject*> out;
        for (int r = 0; r < list->rowCount(); ++r)
            out << at(r);
        return out;
    }

    // Declared before tester, so the tester is destroyed before the model it watches.
    std::unique_ptr<TelemetryObjectList> list;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_P(TelemetryLists, ListsByAscendingIdAndInsertsAtTheUpperBound)
{
    Telemetry telemetry;
    QObject* seven = GetParam().add(telemetry, 7);
    QObject* three = GetParam().add(telemetry, 3);
    QObject* five = GetParam().add(telemetry, 5);
    // The spies start after the three adds, so their counts cover only setTelemetry.
    QSignalSpy reset(list.get(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(list.get(), &TelemetryObjectList::telemetryChanged);
    // Attaching fills the list with one reset rather than row inserts, ordered 3, 5, 7 whatever
    // the order of adding.
    list->setTelemetry(&telemetry);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(rows(), (QList<QObject*>{three, five, seven}));

    QSignalSpy inserted(list.get(), &QAbstractItemModel::rowsInserted);
    // From here each add inserts one row where its id falls: 1 goes before 3 at row 0; 6 follows
    // 1, 3, 5 at row 3; 9 ends the six rows at row 5.
    QObject* one = GetParam().add(telemetry, 1);
    QObject* six = GetParam().add(telemetry, 6);
    QObject* nine = GetParam().add(telemetry, 9);
    EXPECT_EQ(rows(), (QList<QObject*>{one, three, five, six, seven, nine}));
    ASSERT_EQ(inserted.count(), 3);
    const int expectedRows[] = {0, 3, 5};
    for (int i = 0; i < 3; ++i) {
        // rowsInserted carries parent, first and last; one row per add means first and last are
        // the same.
        EXPECT_EQ(inserted.at(i).at(1).toInt(), expectedRows[i]);
        EXPECT_EQ(inserted.at(i).at(2).toInt(), expectedRows[i]);
    }
    // Growth after attaching never falls back to a reset.
    EXPECT_EQ(reset.count(), 1);
}

TEST_P(TelemetryLists, TheSameTelemetryTwiceChangesNothing)
{
    Telemetry telemetry;
    GetParam().add(telemetry, 1);
    list->setTelemetry(&telemetry);
    QSignalSpy reset(list.get(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(list.get(), &TelemetryObjectList::telemetryChanged);
    // Setting the telemetry the list already holds must emit neither a reset nor telemetryChanged
    // and keep the rows.
    list->setTelemetry(&telemetry);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(list->rowCount(), 1);
}

TEST_P(TelemetryLists, NullEmptiesTheListAndLetsGoOfTheTelemetry)
{
    auto telemetry = std::make_unique<Telemetry>();
    GetParam().add(*telemetry, 1);
    list->setTelemetry(telemetry.get());
    QSignalSpy changed(list.get(), &TelemetryObjectList::telemetryChanged);
    QSignalSpy reset(list.get(), &QAbstractItemModel::modelReset);
    list->setTelemetry(nullptr);
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(list->telemetry(), nullptr);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(reset.count(), 1);

    // Neither growth nor the end of the old telemetry reaches the list now.
    QSignalSpy inserted(list.get(), &QAbstractItemModel::rowsInserted);
    // After detaching, neither adding to the old telemetry nor destroying it may emit anything on
    // the list.
    GetParam().add(*telemetry, 2);
    telemetry.reset();
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(reset.count(), 1);
}

TEST_P(TelemetryLists, ADestroyedTelemetryResetsTheList)
{
    auto telemetry = std::make_unique<Telemetry>();
    GetParam().add(*telemetry, 1);
    GetParam().add(*telemetry, 2);
    list->setTelemetry(telemetry.get());
    QSignalSpy changed(list.get(), &TelemetryObjectList::telemetryChanged);
    QSignalSpy reset(list.get(), &QAbstractItemModel::modelReset);
    // Destroying the attached telemetry has the same effect as setTelemetry(nullptr): one reset,
    // one telemetryChanged, no rows, null telemetry.
    telemetry.reset();
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(list->telemetry(), nullptr);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(reset.count(), 1);
    // A new telemetry after that is listed as usual.
    Telemetry next;
    QObject* four = GetParam().add(next, 4);
    list->setTelemetry(&next);
    EXPECT_EQ(rows(), QList<QObject*>{four});
}

TEST_P(TelemetryLists, DataAndHeadersAnswerOnlyForTheirCell)
{
    Telemetry telemetry;
    QObject* item = GetParam().add(telemetry, 1);
    list->setTelemetry(&telemetry);
    for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), kObjectRole})
        EXPECT_EQ(at(0, role), item) << role;

    struct Invalid {
        int row, column, role;
    };
    // Column 1, a row past the end, a negative row, an unknown role and the role just past the
    // object role must each give an invalid variant. The indexes come from cell, so data() itself
    // must reject them.
    for (const Invalid& c : {Invalid{0, 1, kObjectRole}, Invalid{1, 0, kObjectRole}, Invalid{-1, 0, kObjectRole},
                             Invalid{0, 0, int(Qt::DecorationRole)}, Invalid{0, 0, kObjectRole + 1}}) {
        const QModelIndex index = GetParam().cell(list.get(), c.row, c.column);
        EXPECT_FALSE(list->data(index, c.role).isValid()) << c.row << "," << c.column << " role " << c.role;
    }

    for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), kObjectRole})
        EXPECT_EQ(list->headerData(0, Qt::Horizontal, role).toString(), GetParam().header) << role;
    // Only section 0 of the horizontal header answers, and only for the three roles above.
    EXPECT_FALSE(list->headerData(1, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_FALSE(list->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    EXPECT_FALSE(list->headerData(0, Qt::Horizontal, Qt::DecorationRole).isValid());

    // The object role is the only role the list names.
    EXPECT_EQ(list->roleNames(), (QHash<int, QByteArray>{{kObjectRole, GetParam().roleName}}));
}

INSTANTIATE_TEST_SUITE_P(Both, TelemetryLists, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<ListKind>& kind) { return std::string(kind.param.name); });

TEST(TelemetryParameterIds, AscendingWhateverTheOrderOfAdding)
{
    Telemetry telemetry;
    EXPECT_TRUE(telemetry.parameterIds().isEmpty());
    // Ids are added out of order, and parameterIds must still come back ascending.
    for (int id : {9, 2, 12, 5})
        addParameter(telemetry, id);
    EXPECT_EQ(telemetry.parameterIds(), (QList<int>{2, 5, 9, 12}));
}

} // namespace
