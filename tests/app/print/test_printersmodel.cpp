/*
 * Tests PrintersModel, a list model whose first row is a PDF writer, followed by the printers a
 * source function returns, sorted by name without regard to case. A default name that no listed
 * printer matches gets a row of its own. The fixture feeds the model from a shared list it can
 * replace, then triggers updateList either directly or through the model's own timer. Spies on
 * rowsInserted, rowsRemoved, modelReset and dataChanged show that changes arrive as single-row
 * inserts and removes. A QAbstractItemModelTester checks the model's consistency throughout, and
 * the last test builds the model on the system's real printer list.
 */
#include "app/print/PrintersModel.h"

#include "tests/support/MessageCapture.h"
#include "tests/support/ModelTestSupport.h"

#include <QAbstractItemModelTester>
#include <QPrinterInfo>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Printers = QList<platform::PrinterDescription>;

// Expected text of the PDF writer row in the display, edit and description roles.
const QString kPdfDescription = QStringLiteral(u"Oscillarium\u2122 Software Print to PDF");

// Every printer gets the same make and model; its description is its name plus " description", and
// the location is optional.
platform::PrinterDescription printer(const char* name, const char* location = "")
{
    const QString n = QString::fromUtf8(name);
    return {n, n + QStringLiteral(" description"), QStringLiteral("Maker Model 1"), QString::fromUtf8(location)};
}

class PrintersFixture : public ::testing::Test
{
protected:
    void make(Printers printers, const QString& defaultName = QString())
    {
        m_printers = std::make_shared<Printers>(std::move(printers));
        auto source = m_printers;
        // The source lambda holds its own copy of the shared pointer, so refresh() can replace the
        // list the model reads without rebuilding the model.
        m_model = std::make_unique<PrintersModel>([source] { return *source; });
        m_tester = modeltest::watch(m_model.get());
        if (!defaultName.isEmpty())
            m_model->setDefaultName(defaultName);
        // The spies are made last, so the rows from construction and from the first default name
        // are not counted.
        m_inserted = std::make_unique<QSignalSpy>(m_model.get(), &QAbstractItemModel::rowsInserted);
        m_removed = std::make_unique<QSignalSpy>(m_model.get(), &QAbstractItemModel::rowsRemoved);
        m_reset = std::make_unique<QSignalSpy>(m_model.get(), &QAbstractItemModel::modelReset);
        m_changed = std::make_unique<QSignalSpy>(m_model.get(), &QAbstractItemModel::dataChanged);
    }

    void refresh(Printers printers)
    {
        *m_printers = std::move(printers);
        // Invoked by name through the meta-object, which returns false unless updateList is a slot
        // or invokable.
        ASSERT_TRUE(QMetaObject::invokeMethod(m_model.get(), "updateList"));
    }

    QStringList column(int role) const { return modeltest::column(*m_model, role); }

    QStringList names() const { return column(PrintersModel::PrinterNameRole); }

    MessageCapture m_quiet; // the model tester asks for roles the model does not know
    std::shared_ptr<Printers> m_printers;
    std::unique_ptr<PrintersModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<QSignalSpy> m_inserted, m_removed, m_reset, m_changed;
};

TEST_F(PrintersFixture, WithoutPrintersOnlyThePdfWriterIsListed)
{
    make({});
    ASSERT_EQ(m_model->rowCount(), 1);
    const QModelIndex pdf = m_model->index(0, 0);
    EXPECT_EQ(m_model->data(pdf, Qt::DisplayRole).toString(), kPdfDescription);
    EXPECT_EQ(m_model->data(pdf, Qt::EditRole).toString(), kPdfDescription);
    EXPECT_EQ(m_model->data(pdf, PrintersModel::DescriptionRole).toString(), kPdfDescription);
    const QVariant name = m_model->data(pdf, PrintersModel::PrinterNameRole);
    EXPECT_TRUE(name.isValid());
    // The PDF writer's name is an empty but valid string; a later test shows that an empty default
    // selects this row instead of adding one.
    EXPECT_TRUE(name.toString().isEmpty());
    EXPECT_EQ(m_model->data(pdf, PrintersModel::MakeAndModelRole).toString(), QStringLiteral("PDF Writer"));
    EXPECT_TRUE(m_model->data(pdf, PrintersModel::LocationRole).toString().isEmpty());
}

TEST_F(PrintersFixture, ADefaultThatIsNotInstalledGetsARowOfItsOwn)
{
    make({printer("Laser")}, QStringLiteral("Ghost"));
    // The missing default takes its sorted place between the PDF row and the installed printers.
    EXPECT_EQ(names(), QStringList({"", "Ghost", "Laser"}));
    const QModelIndex ghost = m_model->index(1, 0);
    EXPECT_EQ(m_model->data(ghost, Qt::DisplayRole).toString(), QStringLiteral("Ghost [Not found]"));
    EXPECT_EQ(m_model->data(ghost, PrintersModel::MakeAndModelRole).toString(), QStringLiteral("Unknown model"));
    EXPECT_EQ(m_model->data(ghost, PrintersModel::LocationRole).toString(), QStringLiteral("Not found"));
}

TEST_F(PrintersFixture, TheDefaultMatchesInstalledPrintersExactly)
{
    // Another letter case names another printer here, but the rows are
    // merged without regard to case, so only one row of that name shows.
    make({printer("Laser")}, QStringLiteral("laser"));
    EXPECT_EQ(names(), QStringList({"", "Laser"}));
    EXPECT_EQ(m_model->data(m_model->index(1, 0)).toString(), QStringLiteral("Laser description"));
}

TEST_F(PrintersFixture, DescriptionsShowTheLocationInBrackets)
{
    make({printer("Laser", "Lab 2"), printer("Inkjet")});
    // The location follows in brackets only when it is not empty; rows sort by name, so Inkjet
    // comes before Laser.
    EXPECT_EQ(column(Qt::DisplayRole),
              QStringList({kPdfDescription, "Inkjet description", "Laser description [Lab 2]"}));
    EXPECT_EQ(column(PrintersModel::DescriptionRole), column(Qt::DisplayRole));
    EXPECT_EQ(column(PrintersModel::LocationRole), QStringList({"", "", "Lab 2"}));
    EXPECT_EQ(column(PrintersModel::MakeAndModelRole), QStringList({"PDF Writer", "Maker Model 1", "Maker Model 1"}));
}

TEST_F(PrintersFixture, RowsAreSortedByNameWithoutRegardToCase)
{
    make({printer("zebra"), printer("Alpha"), printer("beta"), printer("Zulu")});
    // Case is ignored when sorting, so "beta" sorts before "zebra" and "Zulu" after it.
    EXPECT_EQ(names(), QStringList({"", "Alpha", "beta", "zebra", "Zulu"}));
}

TEST_F(PrintersFixture, SettingTheDefaultToAnInstalledPrinterRemovesTheMissingRowAtOnce)
{
    make({printer("Laser"), printer("Inkjet")}, QStringLiteral("Ghost"));
    EXPECT_EQ(names(), QStringList({"", "Ghost", "Inkjet", "Laser"}));
    QSignalSpy defaultChanged(m_model.get(), &PrintersModel::defaultNameChanged);

    m_model->setDefaultName(QStringLiteral("Laser"));
    EXPECT_EQ(m_model->defaultName(), QStringLiteral("Laser"));
    EXPECT_EQ(defaultChanged.count(), 1);
    EXPECT_EQ(names(), QStringList({"", "Inkjet", "Laser"}));
    // The missing row at index 1 leaves in one single-row remove, with no insert.
    EXPECT_EQ(modeltest::ranges(*m_removed), (QList<QPair<int, int>>{{1, 1}}));
    EXPECT_TRUE(m_inserted->isEmpty());

    // The same value again changes nothing.
    m_model->setDefaultName(QStringLiteral("Laser"));
    EXPECT_EQ(defaultChanged.count(), 1);

    // A missing default comes in at its sorted place; an empty one is the PDF writer.
    m_model->setDefaultName(QStringLiteral("Jet"));
    // "Jet" sorts between Inkjet and Laser, so it is inserted at row 2.
    EXPECT_EQ(names(), QStringList({"", "Inkjet", "Jet", "Laser"}));
    EXPECT_EQ(modeltest::ranges(*m_inserted), (QList<QPair<int, int>>{{2, 2}}));
    m_model->setDefaultName(QString());
    EXPECT_EQ(names(), QStringList({"", "Inkjet", "Laser"}));
    // Three changes: Laser, Jet and the empty name. The repeated Laser did not count.
    EXPECT_EQ(defaultChanged.count(), 3);
    EXPECT_TRUE(m_reset->isEmpty());
}

TEST_F(PrintersFixture, PrintersAppearAndVanishOneRowAtATimeWithoutAReset)
{
    make({printer("Laser"), printer("Inkjet")});
    refresh({printer("Laser"), printer("Inkjet"), printer("Plotter"), printer("Dot")});
    EXPECT_EQ(names(), QStringList({"", "Dot", "Inkjet", "Laser", "Plotter"}));
    // Each range is counted against the rows present at that moment: Dot goes in at row 1, which
    // pushes Laser to row 3, and then Plotter goes in at row 4.
    EXPECT_EQ(modeltest::ranges(*m_inserted), (QList<QPair<int, int>>{{1, 1}, {4, 4}}));
    EXPECT_TRUE(m_removed->isEmpty());

    refresh({printer("Plotter"), printer("Dot")});
    EXPECT_EQ(names(), QStringList({"", "Dot", "Plotter"}));
    // Inkjet leaves row 2, then Laser moves up into row 2 and leaves it too.
    EXPECT_EQ(modeltest::ranges(*m_removed), (QList<QPair<int, int>>{{2, 2}, {2, 2}}));
    EXPECT_TRUE(m_reset->isEmpty());
    // Neither refresh changed any existing row's data.
    EXPECT_TRUE(m_changed->isEmpty());
}

TEST_F(PrintersFixture, RowsThatStayKeepTheirTexts)
{
    make({printer("Laser", "Lab 2")});
    refresh({printer("Laser", "Lab 3")});
    // A printer that stays keeps the texts its row was made with: the new location is not picked
    // up, and no dataChanged is sent.
    EXPECT_EQ(m_model->data(m_model->index(1, 0)).toString(), QStringLiteral("Laser description [Lab 2]"));
    EXPECT_TRUE(m_inserted->isEmpty());
    EXPECT_TRUE(m_removed->isEmpty());
}

TEST_F(PrintersFixture, RolesHeadersAndInvalidIndexes)
{
    make({printer("Laser")});
    // The custom roles start at Qt::UserRole, which is 256.
    EXPECT_EQ(
        m_model->roleNames(),
        (QHash<int, QByteArray>{{256, "printerName"}, {257, "description"}, {258, "makeAndModel"}, {259, "location"}}));
    struct Header {
        int role;
        const char* text;
    };
    // The display, edit and description roles share the header "Name"; the other custom roles each
    // have their own header.
    const Header headers[] = {{Qt::DisplayRole, "Name"}, {Qt::EditRole, "Name"},  {257, "Name"},
                              {256, "Printer Name"},     {258, "Make and Model"}, {259, "Location"}};
    for (const Header& h : headers)
        EXPECT_EQ(m_model->headerData(0, Qt::Horizontal, h.role), QVariant(QString::fromLatin1(h.text))) << h.role;
    // Headers exist only for section 0, horizontal, and only for the listed roles.
    EXPECT_FALSE(m_model->headerData(1, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_FALSE(m_model->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    EXPECT_FALSE(m_model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    MessageCapture messages;
    // An unknown role on a valid row returns nothing and logs a warning once.
    EXPECT_FALSE(m_model->data(m_model->index(1, 0), Qt::ToolTipRole).isValid());
    EXPECT_EQ(messages.count(QtWarningMsg, QStringLiteral("PrintersModel: unrecognized role")), 1);
    EXPECT_FALSE(m_model->data(m_model->index(0, 0).siblingAtColumn(1), Qt::DisplayRole).isValid());
    EXPECT_FALSE(m_model->data(m_model->index(0, 1), Qt::DisplayRole).isValid());
    EXPECT_FALSE(m_model->data(QModelIndex(), Qt::DisplayRole).isValid());
    // Invalid columns and an invalid index return nothing without logging, so the only message is
    // the one for the unknown role.
    EXPECT_EQ(messages.messages().size(), 1);
}

TEST_F(PrintersFixture, RefreshesEveryTwoSecondsOnItsOwnTimer)
{
    make({});
    // The model owns exactly one timer: repeating, running, every 2000 ms.
    const auto timers = m_model->findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers.first()->interval(), 2000);
    EXPECT_TRUE(timers.first()->isActive());
    EXPECT_FALSE(timers.first()->isSingleShot());
    *m_printers = {printer("Laser")};
    // Emits the timer's timeout signal directly instead of waiting two seconds for it.
    ASSERT_TRUE(QMetaObject::invokeMethod(timers.first(), "timeout"));
    EXPECT_EQ(names(), QStringList({"", "Laser"}));
}

TEST(PrintersModelSystem, ListsThePdfWriterAndEverySystemPrinter)
{
    // Without a print service (as on the test machines) only the PDF row remains.
    MessageCapture quiet;
    PrintersModel model;
    // Fatal mode makes any model inconsistency end the test at once.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QStringList system = QPrinterInfo::availablePrinterNames();
    // One row per system printer plus the PDF writer row.
    EXPECT_EQ(model.rowCount(), 1 + system.size());
    QStringList listed;
    for (int r = 0; r < model.rowCount(); ++r)
        listed << model.data(model.index(r, 0), PrintersModel::PrinterNameRole).toString();
    EXPECT_TRUE(listed.contains(QString()));
    for (const QString& name : system)
        EXPECT_TRUE(listed.contains(name)) << name.toStdString();
}

} // namespace
