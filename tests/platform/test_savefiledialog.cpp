// The save dialog, worked with the keyboard as a user works it: a name
// typed into its name field and Enter pressed. Qt's widget dialog here
// (there is no system dialog under the offscreen platform).

#include "platform/SaveFileDialog.h"
#include "platform/WidgetTheme.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitLimit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kWaitMs = 10000;

// A dialog asked for, and the answer once it came.
struct Asked {
    QPointer<QFileDialog> dialog;
    std::shared_ptr<std::optional<platform::SaveFileChoice>> answer;
    int answers() const { return answerCount ? *answerCount : 0; }
    std::shared_ptr<int> answerCount;
};

Asked ask(const platform::SaveFileRequest& request, QWindow* over = nullptr)
{
    Asked asked;
    asked.answer = std::make_shared<std::optional<platform::SaveFileChoice>>();
    asked.answerCount = std::make_shared<int>(0);
    QObject* dialog = platform::askSaveFile(
        request, over, [answer = asked.answer, count = asked.answerCount](const platform::SaveFileChoice& choice) {
            *answer = choice;
            ++*count;
        });
    asked.dialog = qobject_cast<QFileDialog*>(dialog);
    return asked;
}

QLineEdit* nameField(QFileDialog* dialog)
{
    return dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
}

QPushButton* acceptButton(QFileDialog* dialog)
{
    const auto* box = dialog ? dialog->findChild<QDialogButtonBox*>() : nullptr;
    return box ? box->button(QDialogButtonBox::Save) : nullptr;
}

// Replaces what the name field holds by `text`, typed, then presses Enter.
::testing::AssertionResult typeAndEnter(QFileDialog* dialog, const QString& text)
{
    QLineEdit* field = nameField(dialog);
    if (!field || !dialog->isVisible())
        return ::testing::AssertionFailure() << "no dialog shown";
    // Back from a question it asked, the dialog is made active again, as a
    // window manager does (the offscreen platform has none): while its name
    // field lacks the focus, the dialog writes the name of the file its list
    // selects into it, also while a name is typed. A field changed all the
    // same is typed into again, as a user does who sees the wrong name
    // there. The keys go through the dialog's window, as from the keyboard.
    dialog->activateWindow();
    if (!QTest::qWaitForWindowActive(dialog, waitLimitMs(5000)))
        return ::testing::AssertionFailure() << "the dialog did not become active";
    QWindow* window = dialog->windowHandle();
    for (int attempt = 0; attempt < 3; ++attempt) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(window, Qt::Key_Backspace);
        for (const QChar letter : text)
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(letter), Qt::NoModifier);
        if (field->text() == text)
            break;
    }
    if (field->text() != text)
        return ::testing::AssertionFailure() << "the name field holds " << field->text().toStdString();
    // The name's completion list shows once the folder's listing comes in,
    // sooner or later on a busy machine; an Enter it gets only closes it.
    // The Enter here is meant for the dialog, as after a look at the list.
    if (QCompleter* completer = field->completer(); completer && completer->popup() && completer->popup()->isVisible())
        completer->popup()->hide();
    QTest::keyClick(window, Qt::Key_Return);
    return ::testing::AssertionSuccess();
}

// Each test ends the answers it still waited for: they write into its own
// variables.
const QString kAnswerTimer = QStringLiteral("answerTimer");

// Answers the next message box with `button` once it shows; its text goes
// to *text, its palette to *palette when given.
void answerNextMessageBox(QMessageBox::StandardButton button, QString* text, QPalette* palette = nullptr)
{
    auto* timer = new QTimer(qApp);
    timer->setObjectName(kAnswerTimer);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, text, palette] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        *text = box->text();
        if (palette)
            *palette = box->palette();
        timer->deleteLater();
        box->button(button)->click();
    });
    timer->start();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class SaveDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("shown")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("other")));
        shown = root.filePath(QStringLiteral("shown"));
        other = root.filePath(QStringLiteral("other"));
        // Qt's dialog keeps its column widths and folders in the user's
        // settings: each test starts without any, and leaves the user's alone.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.filePath(QStringLiteral("config")));
    }
    void TearDown() override
    {
        platform::setSaveDialogSizeStore({});
        qDeleteAll(qApp->findChildren<QTimer*>(kAnswerTimer, Qt::FindDirectChildrenOnly));
        if (asked.dialog)
            delete asked.dialog.data();
    }

    platform::SaveFileRequest request(const QString& name = QString()) const
    {
        platform::SaveFileRequest made;
        made.title = QStringLiteral("Save History...");
        made.path = shown + QLatin1Char('/') + name;
        made.nameFilters = QStringLiteral("Plaintext (*.txt);;All Files (*)");
        return made;
    }

    ::testing::AssertionResult answered()
    {
        if (QTest::qWaitFor([this] { return asked.answer->has_value(); }, kWaitMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the dialog gave no answer";
    }

    QTemporaryDir root;
    QString shown;
    QString other;
    Asked asked;
};

TEST_F(SaveDialog, OpensInTheProposedFolderWithTheNameFilledInAndSaysSave)
{
    asked = ask(request(QStringLiteral("terminal 2026.txt")));
    ASSERT_TRUE(asked.dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(asked.dialog));
    EXPECT_EQ(asked.dialog->windowTitle(), QStringLiteral("Save History..."));
    EXPECT_EQ(QDir(asked.dialog->directory()).canonicalPath(), QDir(shown).canonicalPath());
    EXPECT_EQ(nameField(asked.dialog)->text(), QStringLiteral("terminal 2026.txt"));
    ASSERT_NE(acceptButton(asked.dialog), nullptr);
    EXPECT_EQ(acceptButton(asked.dialog)->text().remove(QLatin1Char('&')), QStringLiteral("Save"));
    EXPECT_TRUE(acceptButton(asked.dialog)->isEnabled());
}

struct TypedCase {
    const char* what;
    QString typed; // "@SHOWN@" and "@OTHER@" stand for the folders
    QString written;
};

class TypedName : public SaveDialog, public ::testing::WithParamInterface<TypedCase>
{};

QString placed(QString text, const QString& shown, const QString& other)
{
    return text.replace(QStringLiteral("@SHOWN@"), shown).replace(QStringLiteral("@OTHER@"), other);
}

TEST_P(TypedName, IsSavedWhereItPoints)
{
    asked = ask(request(QStringLiteral("proposed.txt")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(asked.dialog));
    ASSERT_TRUE(typeAndEnter(asked.dialog, placed(GetParam().typed, shown, other)));
    ASSERT_TRUE(answered());
    EXPECT_EQ(asked.answer->value().path, placed(GetParam().written, shown, other));
    EXPECT_EQ(asked.answer->value().nameFilterIndex, 0);
    EXPECT_EQ(asked.answers(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TypedName,
    ::testing::Values(
        TypedCase{"bare", QStringLiteral("history.txt"), QStringLiteral("@SHOWN@/history.txt")},
        TypedCase{"bare without suffix", QStringLiteral("history"), QStringLiteral("@SHOWN@/history.txt")},
        TypedCase{"path without suffix", QStringLiteral("@OTHER@/kept"), QStringLiteral("@OTHER@/kept.txt")},
        TypedCase{"full path", QStringLiteral("@OTHER@/kept.txt"), QStringLiteral("@OTHER@/kept.txt")},
        TypedCase{"relative path", QStringLiteral("../other/up.txt"), QStringLiteral("@OTHER@/up.txt")}),
    [](const ::testing::TestParamInfo<TypedCase>& param) {
        return QString::fromLatin1(param.param.what).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
    });

TEST_F(SaveDialog, AnEmptyNameKeepsTheDialogOpenAndSaysWhatItNeeds)
{
    asked = ask(request());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(asked.dialog));
    EXPECT_EQ(nameField(asked.dialog)->text(), QString());
    ASSERT_TRUE(typeAndEnter(asked.dialog, QString()));
    QTest::qWait(200); // an answer would come at once: give it the chance
    EXPECT_FALSE(asked.answer->has_value());
    EXPECT_TRUE(asked.dialog->isVisible());
    EXPECT_FALSE(acceptButton(asked.dialog)->isEnabled());
    EXPECT_EQ(nameField(asked.dialog)->placeholderText(), QStringLiteral("Type a name for the file"));
    // A name afterwards is taken.
    ASSERT_TRUE(typeAndEnter(asked.dialog, QStringLiteral("late.txt")));
    ASSERT_TRUE(answered());
    EXPECT_EQ(asked.answer->value().path, shown + QStringLiteral("/late.txt"));
}

// Blanks are no name, whatever the dialog would add to them: the field is
// emptied, as if nothing had been typed.
TEST_F(SaveDialog, ANameOfBlanksOnlyIsRefusedAsAnEmptyOne)
{
    asked = ask(request());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(asked.dialog));
    for (const QString& blanks : {QStringLiteral("   "), other + QStringLiteral("/  ")}) {
        SCOPED_TRACE(blanks.toStdString());
        ASSERT_TRUE(typeAndEnter(asked.dialog, blanks));
        // Enter is handled at once: an answer would be here already.
        EXPECT_FALSE(asked.answer->has_value());
        EXPECT_TRUE(asked.dialog->isVisible());
        EXPECT_EQ(nameField(asked.dialog)->text(), QString());
        EXPECT_FALSE(acceptButton(asked.dialog)->isEnabled());
    }
    EXPECT_TRUE(QDir(shown).isEmpty());
    EXPECT_TRUE(QDir(other).isEmpty());
    ASSERT_TRUE(typeAndEnter(asked.dialog, QStringLiteral("late")));
    ASSERT_TRUE(answered());
    EXPECT_EQ(asked.answer->value().path, shown + QStringLiteral("/late.txt"));
}

TEST_F(SaveDialog, AFolderThatDoesNotExistIsRefusedWithAMessage)
{
    asked = ask(request());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(asked.dialog));
    QString message;
    answerNextMessageBox(QMessageBox::Ok, &message);
    ASSERT_TRUE(typeAndEnter(asked.dialog, root.filePath(QStringLiteral("gone/deeper/x.txt"))));
    EXPECT_EQ(message, QStringLiteral("The folder \"%1\" does not exist.\nChoose a folder that exists.")
                           .arg(QDir::toNativeSeparators(root.filePath(QStringLiteral("gone/deeper")))));
    EXPECT_FALSE(asked.answer->has_value());
    EXPECT_TRUE(asked.dialog->isVisible());
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("gone"))));
}

TEST_F(SaveDialog, AnExistingFileIsReplacedOnlyOnceTheUserAgrees)
{
    const QString existing = other + QStringLiteral("/taken.txt");
    ASSERT_TRUE(writeFile(existing, "old"));
    asked = ask(request());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(asked.dialog));

    QString question;
    answerNextMessageBox(QMessageBox::No, &question);
    ASSERT_TRUE(typeAndEnter(asked.dialog, existing));
    EXPECT_TRUE(question.contains(QStringLiteral("already exists"))) << question.toStdString();
    EXPECT_FALSE(asked.answer->has_value());
    EXPECT_TRUE(asked.dialog->isVisible());

    question.clear();
    answerNextMessageBox(QMessageBox::Yes, &question);
    ASSERT_TRUE(typeAndEnter(asked.dialog, existing));
    EXPECT_TRUE(question.contains(QStringLiteral("already exists"))) << question.toStdString();
    ASSERT_TRUE(answered());
    EXPECT_EQ(asked.answer->value().path, existing);
}

TEST_F(SaveDialog, CancelAnswersWithNoFile)
{
    asked = ask(request(QStringLiteral("proposed.txt")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(asked.dialog));
    QTest::keyClick(asked.dialog->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(answered());
    EXPECT_EQ(asked.answer->value().path, QString());
    // Gone once it answered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked.dialog.isNull(); }, kWaitMs));
}

TEST_F(SaveDialog, TheWindowItWasAskedOverGetsTheKeyboardBack)
{
    QWindow owner;
    owner.resize(200, 100);
    owner.show();
    owner.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    asked = ask(request(QStringLiteral("proposed.txt")), &owner);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(asked.dialog));
    EXPECT_EQ(asked.dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(asked.dialog->windowHandle()->transientParent(), &owner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == asked.dialog->windowHandle(); }));
    ASSERT_TRUE(typeAndEnter(asked.dialog, QStringLiteral("kept.txt")));
    ASSERT_TRUE(answered());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &owner; }, kWaitMs));
}

TEST_F(SaveDialog, DeletedBeforeAnAnswerItAnswersNothing)
{
    asked = ask(request(QStringLiteral("proposed.txt")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(asked.dialog));
    delete asked.dialog.data();
    QTest::qWait(100);
    EXPECT_EQ(asked.answers(), 0);
}

struct SuffixCase {
    int filter;
    QString typed;
    QString written;
    QString fallback = QStringLiteral("csv");
};

class DefaultSuffix : public SaveDialog, public ::testing::WithParamInterface<SuffixCase>
{};

// The export's filters: a name that does not end in the filter's
// extension takes it, "All Files" the default one for a name without a
// suffix; without a default, "All Files" adds nothing.
TEST_P(DefaultSuffix, FollowsTheFilterShown)
{
    platform::SaveFileRequest export_{QStringLiteral("Export Telemetry File..."), shown + QLatin1Char('/'),
                                      QStringLiteral("CSV Spreadsheet (*.csv);;Phase/Freq (*.txt);;All Files (*)"),
                                      GetParam().fallback, GetParam().filter};
    asked = ask(export_);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(asked.dialog));
    ASSERT_TRUE(typeAndEnter(asked.dialog, GetParam().typed));
    ASSERT_TRUE(answered());
    EXPECT_EQ(asked.answer->value().path, shown + QLatin1Char('/') + GetParam().written);
    EXPECT_EQ(asked.answer->value().nameFilterIndex, GetParam().filter);
}

INSTANTIATE_TEST_SUITE_P(Filters, DefaultSuffix,
                         ::testing::Values(SuffixCase{0, QStringLiteral("run1"), QStringLiteral("run1.csv")},
                                           SuffixCase{1, QStringLiteral("run1"), QStringLiteral("run1.txt")},
                                           SuffixCase{2, QStringLiteral("run1"), QStringLiteral("run1.csv")},
                                           SuffixCase{1, QStringLiteral("run1.dat"), QStringLiteral("run1.dat.txt")},
                                           SuffixCase{2, QStringLiteral("run1.dat"), QStringLiteral("run1.dat")},
                                           SuffixCase{0, QStringLiteral("run1"), QStringLiteral("run1.csv"), {}},
                                           SuffixCase{2, QStringLiteral("run1"), QStringLiteral("run1"), {}}));

// The question about replacing a file is about the file that will be
// written: the typed name with the filter's suffix, also for a name with a
// dot; a file by the bare typed name is not asked about.
TEST_F(SaveDialog, AnExistingFileOfTheFiltersSuffixIsAskedAbout)
{
    ASSERT_TRUE(writeFile(shown + QStringLiteral("/run1.txt"), "old"));
    ASSERT_TRUE(writeFile(shown + QStringLiteral("/run 1.2.txt"), "old"));
    ASSERT_TRUE(writeFile(shown + QStringLiteral("/bare 1.2"), "old"));
    asked = ask({QStringLiteral("Export"), shown + QLatin1Char('/'),
                 QStringLiteral("CSV Spreadsheet (*.csv);;Phase/Freq (*.txt)"), QStringLiteral("csv"), 1});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(asked.dialog));
    // The folder listed first: the names typed begin the names of files
    // there, whose completion list then shows as they are typed, not later
    // in the way of an Enter.
    auto* list = asked.dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) == 2; }, kWaitMs));
    for (const QString& typed : {QStringLiteral("run1"), QStringLiteral("run 1.2"), QStringLiteral("run 1.2.")}) {
        SCOPED_TRACE(typed.toStdString());
        QString question;
        answerNextMessageBox(QMessageBox::No, &question);
        ASSERT_TRUE(typeAndEnter(asked.dialog, typed));
        const QString written = typed.endsWith(QLatin1Char('.')) ? typed.chopped(1) : typed;
        EXPECT_TRUE(question.contains(QStringLiteral("%1.txt already exists").arg(written))) << question.toStdString();
        ASSERT_FALSE(asked.answer->has_value()) << "saved without a question";
        EXPECT_TRUE(asked.dialog->isVisible());
        qDeleteAll(qApp->findChildren<QTimer*>(kAnswerTimer, Qt::FindDirectChildrenOnly));
    }
    // Nothing to ask: "bare 1.2.txt" is new.
    ASSERT_TRUE(typeAndEnter(asked.dialog, QStringLiteral("bare 1.2")));
    ASSERT_TRUE(answered());
    EXPECT_EQ(asked.answer->value().path, shown + QStringLiteral("/bare 1.2.txt"));
}

struct SaveNameCase {
    const char* what;
    int filter;      // of "CSV (*.csv);;Text (*.txt *.log);;All Files (*)"
    QString typed;   // "@OTHER@" stands for the other folder
    QString written; // below the folder shown, or "@OTHER@/..."
};

class SaveName : public SaveDialog, public ::testing::WithParamInterface<SaveNameCase>
{};

// A typed name is written with "." and the filter's first extension unless
// it ends in one of the filter's extensions, in any letter case; dots that
// end it give way to the suffix. "All Files" keeps a name with a dot and
// gives one without the default suffix. The dialog and the pages
// (withFilterSuffix) follow one rule.
TEST_P(SaveName, IsWrittenWithTheFiltersSuffix)
{
    ASSERT_TRUE(QDir(other).mkpath(QStringLiteral("deep.er")));
    const QString filters = QStringLiteral("CSV (*.csv);;Text (*.txt *.log);;All Files (*)");
    asked =
        ask({QStringLiteral("Export"), shown + QLatin1Char('/'), filters, QStringLiteral("csv"), GetParam().filter});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(asked.dialog));
    const QString typed = placed(GetParam().typed, shown, other);
    ASSERT_TRUE(typeAndEnter(asked.dialog, typed));
    ASSERT_TRUE(answered());
    QString written = placed(GetParam().written, shown, other);
    if (!written.startsWith(QLatin1Char('/')))
        written = shown + QLatin1Char('/') + written;
    EXPECT_EQ(asked.answer->value().path, written);
    EXPECT_EQ(asked.answer->value().nameFilterIndex, GetParam().filter);
    // The rule on its own, as the pages apply it to what a dialog gave.
    if (GetParam().filter != 2) {
        const QString filter = filters.split(QStringLiteral(";;")).at(GetParam().filter);
        const QString path = typed.startsWith(QLatin1Char('/')) ? typed : shown + QLatin1Char('/') + typed;
        EXPECT_EQ(platform::withFilterSuffix(path, filter), written) << "typed " << typed.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, SaveName,
    ::testing::Values(SaveNameCase{"no dot", 0, QStringLiteral("run1"), QStringLiteral("run1.csv")},
                      SaveNameCase{"a dot", 0, QStringLiteral("run 1.2"), QStringLiteral("run 1.2.csv")},
                      SaveNameCase{"ending in a dot", 0, QStringLiteral("report."), QStringLiteral("report.csv")},
                      SaveNameCase{"ending in dots", 0, QStringLiteral("report.."), QStringLiteral("report.csv")},
                      SaveNameCase{"the suffix there", 0, QStringLiteral("run1.csv"), QStringLiteral("run1.csv")},
                      SaveNameCase{"the suffix and a dot", 0, QStringLiteral("run1.csv."), QStringLiteral("run1.csv")},
                      SaveNameCase{"upper case suffix", 0, QStringLiteral("RUN.CSV"), QStringLiteral("RUN.CSV")},
                      SaveNameCase{"suffix inside", 0, QStringLiteral("a.csv.bak"), QStringLiteral("a.csv.bak.csv")},
                      SaveNameCase{"second extension", 1, QStringLiteral("x.log"), QStringLiteral("x.log")},
                      SaveNameCase{"second extension upper case", 1, QStringLiteral("x.LOG"), QStringLiteral("x.LOG")},
                      SaveNameCase{"another filter's suffix", 1, QStringLiteral("x.csv"), QStringLiteral("x.csv.txt")},
                      SaveNameCase{"first extension", 1, QStringLiteral("notes"), QStringLiteral("notes.txt")},
                      SaveNameCase{"path with folders", 0, QStringLiteral("@OTHER@/deep.er/run 1.2"),
                                   QStringLiteral("@OTHER@/deep.er/run 1.2.csv")},
                      SaveNameCase{"path into a folder with a dot", 1, QStringLiteral("@OTHER@/deep.er/log"),
                                   QStringLiteral("@OTHER@/deep.er/log.txt")},
                      SaveNameCase{"all files, a dot", 2, QStringLiteral("run 1.2"), QStringLiteral("run 1.2")},
                      SaveNameCase{"all files, no dot", 2, QStringLiteral("run1"), QStringLiteral("run1.csv")}),
    [](const ::testing::TestParamInfo<SaveNameCase>& param) {
        QString name = QString::fromLatin1(param.param.what);
        name.replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(',')).remove(QLatin1Char('\''));
        return name.toStdString();
    });

// Which extensions a filter names, and the rule at its edges.
TEST(FilterSuffix, TheFiltersExtensionsAndTheNamesEdges)
{
    EXPECT_EQ(platform::filterExtensions(QStringLiteral("Text (*.txt *.log)")),
              (QStringList{QStringLiteral("txt"), QStringLiteral("log")}));
    EXPECT_EQ(platform::filterExtensions(QStringLiteral("Archive (*.tar.gz)")), QStringList{QStringLiteral("tar.gz")});
    EXPECT_EQ(platform::filterExtensions(QStringLiteral("*.csv *.txt")),
              (QStringList{QStringLiteral("csv"), QStringLiteral("txt")}));
    EXPECT_EQ(platform::filterExtensions(QStringLiteral("Data (v1.0) (*.d *)")), QStringList{QStringLiteral("d")});
    for (const char* none : {"All Files (*)", "Headers (*.h*)", "Makefiles (Makefile)", ""})
        EXPECT_TRUE(platform::filterExtensions(QString::fromLatin1(none)).isEmpty()) << none;

    const QString csv = QStringLiteral("CSV (*.csv)");
    const struct {
        const char* path;
        const char* filter;
        const char* written;
    } cases[] = {
        {"/d/run1", "All Files (*)", "/d/run1"},
        {"/d/run1", "", "/d/run1"},
        {"/d/", "CSV (*.csv)", "/d/"},     // a folder
        {"/d/..", "CSV (*.csv)", "/d/.."}, // the folder above
        {"/d/.", "CSV (*.csv)", "/d/."},   // the folder itself
        {"", "CSV (*.csv)", ""},           //
        {"run", "CSV (*.csv)", "run.csv"}, // a bare name
        {"/d.x/run", "CSV (*.csv)", "/d.x/run.csv"},
        {"/d/.csv", "CSV (*.csv)", "/d/.csv"}, // a name that is the suffix
        {"/d/a.tgz", "Archive (*.tar.gz *.tgz)", "/d/a.tgz"},
        {"/d/a", "Archive (*.tar.gz *.tgz)", "/d/a.tar.gz"},
        {"/d/a.gz", "Archive (*.tar.gz)", "/d/a.gz.tar.gz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::withFilterSuffix(QString::fromLatin1(c.path), QString::fromLatin1(c.filter)),
                  QString::fromLatin1(c.written))
            << c.path << " under " << c.filter;
    EXPECT_EQ(platform::withFilterSuffix(QStringLiteral("/d/RUN.Csv"), csv), QStringLiteral("/d/RUN.Csv"));
}

// The row of that name in the dialog's detail view once its folder is
// listed; invalid when it never was.
QModelIndex shownRow(QFileDialog* dialog, const QString& name)
{
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    QModelIndex found;
    (void)QTest::qWaitFor(
        [&] {
            const QAbstractItemModel* model = view->model();
            for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
                const QModelIndex index = model->index(row, 0, view->rootIndex());
                if (index.data().toString() == name)
                    found = index;
            }
            return found.isValid();
        },
        kWaitMs);
    return found;
}

// A file's row shows whole in the dialog as it opens: each of its cells,
// name, size, type and date, at least as wide as its text (Qt's own column
// widths cut them to "52....KiB", "SQL...ase"), and all of them inside the
// view, without scrolling sideways. A dialog never opens larger than the
// screen.
TEST_F(SaveDialog, OpensWithAFilesRowWhole)
{
    const QString name = QStringLiteral("telemetry 2025-12-17.otdb");
    QByteArray database(52 * 1024 + 300, '\0');
    database.replace(0, 16, QByteArray("SQLite format 3\0", 16));
    ASSERT_TRUE(writeFile(shown + QLatin1Char('/') + name, database));
    {
        QFile file(shown + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime(QDate(2025, 12, 17), QTime(14, 20, 11)), QFileDevice::FileModificationTime));
    }
    // As the rename dialog asks.
    asked = ask({QStringLiteral("Rename Telemetry File..."), shown + QLatin1Char('/'),
                 QStringLiteral("Telemetry Database (*.otdb);;All Files (*)"), QString(), 0});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(asked.dialog));
    auto* view = asked.dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible()) << "the detail view shows";
    const QModelIndex row = shownRow(asked.dialog, name);
    ASSERT_TRUE(row.isValid());
    const QAbstractItemView* cells = view;
    for (int column = 0; column < 4; ++column) {
        const QModelIndex cell = row.siblingAtColumn(column);
        SCOPED_TRACE(cell.data().toString().toStdString());
        const QRect shownAt = view->visualRect(cell);
        EXPECT_GE(shownAt.width(), cells->sizeHintForIndex(cell).width());
        EXPECT_GE(shownAt.left(), 0);
        EXPECT_LE(shownAt.right(), view->viewport()->width());
    }
    EXPECT_EQ(row.siblingAtColumn(2).data().toString(), QStringLiteral("SQLite3 database")) << "the fixture's type";
    const QRect screen = asked.dialog->windowHandle()->screen()->availableGeometry();
    EXPECT_LE(asked.dialog->width(), screen.width());
    EXPECT_LE(asked.dialog->height(), screen.height());
    // For a look at it.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(OSC_TEST_ARTIFACTS)));
    asked.dialog->grab().save(QStringLiteral(OSC_TEST_ARTIFACTS "/file-row.png"));
}

// The size the user gave a dialog is the one the next opens at, in this run
// and, through the store, the next; a dialog closed at the size it opened
// at keeps nothing. A kept size larger than the screen is cut to it.
TEST_F(SaveDialog, OpensAtTheSizeTheUserGaveTheLastOne)
{
    std::vector<QSize> stored;
    platform::setSaveDialogSizeStore({[] { return QSize(); }, [&](const QSize& size) { stored.push_back(size); }});
    const auto open = [&]() -> QSize {
        asked = ask(request(QStringLiteral("proposed.txt")));
        if (!asked.dialog || !QTest::qWaitForWindowExposed(asked.dialog))
            return QSize();
        return asked.dialog->size();
    };
    const auto cancel = [&] {
        QTest::keyClick(asked.dialog->windowHandle(), Qt::Key_Escape);
        return answered() && QTest::qWaitFor([&] { return asked.dialog.isNull(); }, kWaitMs);
    };
    const QSize fitted = open();
    ASSERT_TRUE(fitted.isValid());
    ASSERT_TRUE(cancel());
    EXPECT_TRUE(stored.empty());
    EXPECT_EQ(open(), fitted);

    // Made smaller than it opened, as a user drags its corner.
    const QSize given = fitted - QSize(60, 40);
    asked.dialog->windowHandle()->resize(given);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.dialog->size() == given; }, kWaitMs));
    ASSERT_TRUE(typeAndEnter(asked.dialog, QStringLiteral("kept.txt")));
    ASSERT_TRUE(answered());
    EXPECT_EQ(stored, std::vector<QSize>{given});
    EXPECT_EQ(open(), given);
    ASSERT_TRUE(cancel());
    EXPECT_EQ(stored, std::vector<QSize>{given}) << "an untouched dialog keeps nothing";

    // The next run: from the store.
    platform::setSaveDialogSizeStore({[given] { return given; }, {}});
    EXPECT_EQ(open(), given);
    ASSERT_TRUE(cancel());
    // More than the screen has.
    platform::setSaveDialogSizeStore({[] { return QSize(20000, 20000); }, {}});
    const QSize cut = open();
    const QRect screen = asked.dialog->windowHandle()->screen()->availableGeometry();
    EXPECT_EQ(cut, screen.size());
    ASSERT_TRUE(cancel());
}

// Dark grey surfaces with light text, as the dark widget theme draws them
// (the colours of an enabled control, whatever the control's state).
bool isDark(const QPalette& palette)
{
    const auto lightness = [&](QPalette::ColorRole role) { return palette.color(QPalette::Active, role).lightnessF(); };
    return lightness(QPalette::Window) < 0.25 && lightness(QPalette::Base) < 0.25 &&
           lightness(QPalette::Button) < 0.3 && lightness(QPalette::WindowText) > 0.9 &&
           lightness(QPalette::Text) > 0.9 && lightness(QPalette::ButtonText) > 0.9;
}

// The dialog, its fields and the question it asks about an existing file
// (a window of its own) follow the program's widget theme.
TEST_F(SaveDialog, FollowsTheWidgetTheme)
{
    struct LightAgain {
        ~LightAgain() { platform::setWidgetTheme(false); }
    } lightAgain;
    const QString existing = shown + QStringLiteral("/taken.txt");
    ASSERT_TRUE(writeFile(existing, "old"));
    const QPalette application = QGuiApplication::palette();
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        platform::setWidgetTheme(dark);
        asked = ask(request());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(asked.dialog));
        EXPECT_EQ(isDark(asked.dialog->palette()), dark);
        EXPECT_EQ(isDark(nameField(asked.dialog)->palette()), dark);
        EXPECT_EQ(isDark(acceptButton(asked.dialog)->palette()), dark);
        QString question;
        QPalette box;
        answerNextMessageBox(QMessageBox::No, &question, &box);
        ASSERT_TRUE(typeAndEnter(asked.dialog, existing));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !question.isEmpty(); }, kWaitMs));
        EXPECT_EQ(isDark(box), dark);
        if (!dark) {
            EXPECT_EQ(box.color(QPalette::Window), application.color(QPalette::Window));
        }
        EXPECT_FALSE(asked.answer->has_value());
        delete asked.dialog.data();
    }
    EXPECT_EQ(QGuiApplication::palette(), application);
}

TEST(SaveDialogFolder, IsTheNearestFolderThatExists)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("a/b")));
    const QString b = root.filePath(QStringLiteral("a/b"));
    EXPECT_EQ(platform::saveDialogFolder(b), b);
    EXPECT_EQ(platform::saveDialogFolder(b + QStringLiteral("/")), b);
    EXPECT_EQ(platform::saveDialogFolder(b + QStringLiteral("/name.txt")), b);
    EXPECT_EQ(platform::saveDialogFolder(b + QStringLiteral("/gone/")), b);
    EXPECT_EQ(platform::saveDialogFolder(b + QStringLiteral("/gone/deeper/name.txt")), b);
    // Nothing of it exists: home, not the root.
    EXPECT_EQ(platform::saveDialogFolder(QStringLiteral("/no such folder/x/")), QDir::homePath());
    EXPECT_EQ(platform::saveDialogFolder(QString()), QDir::homePath());
    EXPECT_EQ(platform::saveDialogFolder(QStringLiteral("/")), QStringLiteral("/"));
}

} // namespace
