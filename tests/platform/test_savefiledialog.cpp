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
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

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
    }
    void TearDown() override
    {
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
        TypedCase{"full path", QStringLiteral("@OTHER@/kept.log"), QStringLiteral("@OTHER@/kept.log")},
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

// The export's filters: a name without a suffix takes the filter's
// extension, "All Files" the default one, a typed suffix stays; without a
// default, "All Files" adds nothing.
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
                                           SuffixCase{1, QStringLiteral("run1.dat"), QStringLiteral("run1.dat")},
                                           SuffixCase{0, QStringLiteral("run1"), QStringLiteral("run1.csv"), {}},
                                           SuffixCase{2, QStringLiteral("run1"), QStringLiteral("run1"), {}}));

TEST_F(SaveDialog, AnExistingFileOfTheFiltersSuffixIsAskedAbout)
{
    ASSERT_TRUE(writeFile(shown + QStringLiteral("/run1.txt"), "old"));
    asked = ask({QStringLiteral("Export"), shown + QLatin1Char('/'),
                 QStringLiteral("CSV Spreadsheet (*.csv);;Phase/Freq (*.txt)"), QStringLiteral("csv"), 1});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(asked.dialog));
    QString question;
    answerNextMessageBox(QMessageBox::No, &question);
    ASSERT_TRUE(typeAndEnter(asked.dialog, QStringLiteral("run1")));
    EXPECT_TRUE(question.contains(QStringLiteral("run1.txt"))) << question.toStdString();
    EXPECT_FALSE(asked.answer->has_value());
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
