// Open and Ok change nothing: the dialogs of the built-in commands ErrorAction,
// Reschedule, LoadConfig and Comment, each opened by a double-click on its line in the
// script editor and closed by Enter alone, store back every parameter the daemon reads
// exactly as it was stored, whatever its form: empty, blanks, numbers, words, tokens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "fixture.h"
#include "library/builtinreading.h"
#include "manager/catalog.h"
#include "manager/ui/imagelists.h"
#include "managerrig.h"
#include "manager/ui/manager.h"
#include "manager/ui/scripteditor.h"
#include "platform/prompts.h"
#include "userdriver.h"

using namespace mvnz;
using namespace mvnz::manager;
using namespace mvnz::test;

namespace {

// The stored forms a parameter is tried with.
const QStringList kForms = {"",      " ",     "0",         "1",     "2",    "True",
                            "False", "true",  "<LC1>",     "1.5",   "99999", "two words",
                            "-1",    " True", "I,5",       "/srv/a b/c.ini"};

// Enter in the next modal dialog once it is up; *opened says whether one came, *done
// that the wait is over.
void EnterInNextDialog(bool* opened, bool* done, int tries = 20) {
  QTimer::singleShot(tries == 20 ? 0 : 10, [=] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d && tries > 0) return EnterInNextDialog(opened, done, tries - 1);
    if (d) {
      *opened = true;
      QWidget* focus = QApplication::focusWidget();
      QTest::keyClick(focus && focus->window() == d ? focus : static_cast<QWidget*>(d), Qt::Key_Return);
      if (d->isVisible()) {
        ADD_FAILURE() << "Enter did not close " << d->objectName().toStdString();
        d->reject();
      }
    }
    *done = true;
  });
}

struct Rig {
  Session s;
  std::unique_ptr<ui::Manager> m;
  std::shared_ptr<prompts::Recorder> boxes = std::make_shared<prompts::Recorder>();
  ui::ScriptEditor* ed = nullptr;
  Rig() {
    prompts::install(boxes);
    m = StartedManager(s, rootDir() + "/okalone.ini",
                       "[CONFIGURATION]\r\n\r\n[Orders]\r\n\r\n[Nightly]\r\n\r\n");
    s.setCurrent(0);
    ed = &m->scriptEditor();
    ed->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(ed));
  }
  ~Rig() {
    ed->hide();
    prompts::install(nullptr);
  }
  // The command as the script's only line, its dialog opened by a double-click on the
  // line and closed by Enter; whether a dialog opened.
  bool okAlone(const jobfile::CommandEntry& command) {
    s.current()->Commands = {command};
    ed->BuildScriptTree();
    QTreeWidget* tree = ed->scriptTree();
    const QPoint at = tree->visualItemRect(tree->topLevelItem(0)->child(0)).center();
    bool opened = false, done = false;
    EnterInNextDialog(&opened, &done);
    DoubleClick(tree->viewport(), at);
    QTest::qWaitFor([&] { return done; }, 5000);
    return opened;
  }
};

jobfile::CommandEntry Command(const QString& name, const QStringList& parameters) {
  jobfile::CommandEntry c;
  c.Name = name;
  for (int k = 1; k <= parameters.size(); ++k) c.Data[k] = parameters[k - 1];
  return c;
}

struct Case {
  QString what;
  jobfile::CommandEntry command;
  int readUpTo;  // the daemon reads parameters 1 to this one
  bool opens;
};

// Every form at every parameter the daemon reads, one parameter at a time, the others
// as a stored command typically holds them.
QList<Case> Cases() {
  QList<Case> out;
  const QStringList moveAndResume = {"False", "Nightly", "False", "True", "/srv/failed",
                                     "False", "1",       "0",     "False"};
  out << Case{"ErrorAction, all empty", Command("ErrorAction", {}), 9, true};
  for (int k = 1; k <= 9; ++k)
    for (const QString& form : kForms) {
      QStringList p = moveAndResume;
      p[k - 1] = form;
      out << Case{QStringLiteral("ErrorAction %1=[%2]").arg(k).arg(form), Command("ErrorAction", p), 9, true};
    }
  for (const QString& form : kForms) {
    out << Case{"Reschedule value [" + form + "]", Command("Reschedule", {"H," + form}), 1, true};
    out << Case{"Reschedule letter [" + form + "]", Command("Reschedule", {form + ",5"}), 1, true};
    // Without a comma too: the dialog shows what it can of the request.
    out << Case{"Reschedule [" + form + "]", Command("Reschedule", {form}), 1, true};
    out << Case{"LoadConfig [" + form + "]", Command("LoadConfig", {form}), 1, true};
    out << Case{"Comment [" + form + "]", Command("Comment", {form}), 1, true};
  }
  return out;
}

}  // namespace

TEST(OkAlone, EveryBuiltinDialogStoresBackEveryReadParameterAsItWasStored) {
  Rig r;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what.toStdString());
    EXPECT_EQ(r.okAlone(c.command), c.opens);
    ASSERT_EQ(r.s.current()->Commands.size(), 1);
    const jobfile::CommandEntry& after = r.s.current()->Commands[0];
    EXPECT_EQ(after.Name, c.command.Name);
    for (int k = 1; k <= c.readUpTo; ++k)
      EXPECT_EQ(after.Data[k], c.command.Data[k]) << "parameter " << k;
    if (c.command.Name == "ErrorAction")
      EXPECT_EQ(builtins::ReadOnError(after.Data), builtins::ReadOnError(c.command.Data));
  }
  EXPECT_TRUE(r.boxes->entries.isEmpty());
  EXPECT_EQ(r.boxes->beeps, 0);
}

// A Reschedule stored without a comma ("5", "M5", "S") opens its dialog by a
// double-click on its line, showing its letter's option if it has one; Enter alone
// keeps it, and a kind and value chosen by mouse and keys replace it.
TEST(OkAlone, ARescheduleWithoutACommaOpensShowingWhatItCan) {
  const struct {
    const char* stored;
    const char* shown;   // the option checked; "" for none
    const char* option;  // then clicked; nullptr: Enter alone
    const char* typed;
    const char* saved;
  } cases[] = {{"5", "", nullptr, nullptr, "5"},
               {"M5", "", nullptr, nullptr, "M5"},
               {"S", "optDateTime", nullptr, nullptr, "S"},
               {"M5", "", "optAddMinutes", "5", "M,5"},
               {"S", "optDateTime", nullptr, "24-Dec-2026 18:00", "S,24-Dec-2026 18:00"}};
  Rig r;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + (c.typed ? " typed" : " alone"));
    r.s.current()->Commands = {Command("Reschedule", {c.stored})};
    r.ed->BuildScriptTree();
    QTreeWidget* tree = r.ed->scriptTree();
    QString shown = "(no dialog)";
    whenModal([&](QDialog* d) {
      shown.clear();
      for (QRadioButton* o : d->findChildren<QRadioButton*>())
        if (o->isChecked()) shown = o->objectName();
      if (c.option) press(d->findChild<QRadioButton*>(c.option));
      auto* value = d->findChild<QLineEdit*>("txtInterval");
      if (c.typed) {
        QTest::mouseClick(value, Qt::LeftButton);
        QTest::keyClicks(value, c.typed);
      }
      QTest::keyClick(value, Qt::Key_Return);
    });
    DoubleClick(tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)->child(0)).center());
    QTest::qWaitFor([&] { return !QApplication::activeModalWidget(); }, 3000);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(r.s.current()->Commands[0].Data[1], c.saved);
  }
}

// A new ErrorAction (chosen in the palette, Enter) opens, by a double-click on its
// line, with the designed choice, "Abort CommandScript"; Enter alone stores what the
// dialog shows, which the daemon reads as that choice.
TEST(OkAlone, ANewErrorActionIsStoredWithWhatItsDialogShows) {
  Rig r;
  r.s.current()->Commands.clear();
  r.ed->BuildScriptTree();
  QTreeWidget* palette = r.ed->palette();
  QTreeWidgetItem* item = ui::FindNode(palette, PaletteKey(r.s.catalog, r.s.catalog.find("ErrorAction")));
  ASSERT_NE(item, nullptr);
  palette->setFocus();
  palette->setCurrentItem(item);
  QTest::keyClick(palette, Qt::Key_Return);
  ASSERT_EQ(r.s.current()->Commands.size(), 1);
  QString shown;
  whenModal([&](QDialog* d) {
    for (QRadioButton* o : d->findChildren<QRadioButton*>())
      if (o->isChecked()) shown = o->objectName();
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == d ? focus : static_cast<QWidget*>(d), Qt::Key_Return);
  });
  QTreeWidget* tree = r.ed->scriptTree();
  DoubleClick(tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)->child(0)).center());
  QTest::qWaitFor([&] { return !QApplication::activeModalWidget(); }, 3000);
  EXPECT_EQ(shown, "optAbort");
  const jobfile::CommandEntry& stored = r.s.current()->Commands[0];
  const QStringList designed = {"False", "", "False", "False", "", "True", "0", "1", "False"};
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(stored.Data[k], designed[k - 1]) << k;
  EXPECT_EQ(builtins::ReadOnError(stored.Data), builtins::OnError::Abort);
  EXPECT_FALSE(builtins::Resumes(stored.Data[7]));
}
