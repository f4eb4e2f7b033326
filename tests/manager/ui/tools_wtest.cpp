// The main window's tools offscreen: the list editors behind picFilter and picReject
// (what they show, what Ok and Cancel write, the refused expression), the tester
// (TESTRE, and from the editor), ordering with two RoziRoruners of one name, and the
// about box with its credits.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "controls/vistrel.h"
#include "dialogdriver.h"
#include "fixture.h"
#include "library/version.h"
#include "manager/filecommands.h"
#include "manager/identity.h"
#include "manager/ui/manager.h"
#include "manager/ui/noticeboxes.h"
#include "manager/ui/organizedialog.h"
#include "manager/ui/regexpdialogs.h"
#include "manager/ui/splash.h"
#include "platform/prompts.h"
#include "userdriver.h"

using namespace mvnz;
using namespace mvnz::manager;
using namespace mvnz::test;

namespace {

// Builds a RoziRoruner that is enabled, fires on FILE, has the input filter ".txt;.csv" and an
// empty reject filter, which is why a fresh editor shows ".txt\n.csv" behind picFilter and nothing
// behind picReject.
jobfile::RoziRoruner job(const QString& name, const QString& description) {
  jobfile::RoziRoruner r;
  r.Name = name;
  r.Description = description;
  r.Trigger = "FILE";
  r.Enabled = 1;
  r.InputFilter = ".txt;.csv";
  r.RejectFilter = "";
  return r;
}

// Wires a Session to a real Manager with a Recorder installed as the prompt sink, so every message
// box a step raises lands in boxes->entries instead of blocking; the job list is handed to the
// session only after the manager exists, and then the main window is shown.
struct Rig {
  Session s;
  std::unique_ptr<ui::Manager> m;
  std::shared_ptr<prompts::Recorder> boxes = std::make_shared<prompts::Recorder>();
  // By default a single job named "Job", enough for the tests that need just one selected
  // RoziRoruner.
  explicit Rig(QList<jobfile::RoziRoruner> jobs = {job("Job", "the job")}) {
    prompts::install(boxes);
    s.VersionText = VersionText();
    m = std::make_unique<ui::Manager>(s);
    jobfile::JobFile f;
    f.RoziRoruners = std::move(jobs);
    s.replaceModel(f);
    m->window().show();
  }
  // Uninstalls the recorder so it doesn't outlive this rig.
  ~Rig() { prompts::install(nullptr); }
  ui::MainWindow& w() { return m->window(); }
  QLineEdit* box(const char* name) { return w().findChild<QLineEdit*>(name); }
  // Reads back the main window's RoziRoruner combo texts in order, which show names only, so two
  // jobs called "Same" look alike here.
  QStringList listed() {
    QStringList out;
    for (int i = 0; i < w().roziRorunerList()->count(); ++i) out << w().roziRorunerList()->itemText(i);
    return out;
  }
};

// Lists the model's records by description, which tells apart records whose names are the same.
QStringList descriptions(const Session& s) {
  QStringList out;
  for (const jobfile::RoziRoruner& r : s.model.RoziRoruners) out << r.Description;
  return out;
}

}  // namespace

// Each case opens the list editor from its button, may retype the text, then presses a button; for
// example "\\.txt$\n\n\\.csv$\n" with Ok becomes "\\.txt$;\\.csv$", since blank lines are dropped
// and the rest joined with ';', while Cancel leaves ".txt;.csv" whatever was typed.
TEST(RegExpEditor, WritesTheJoinedListIntoItsFieldOrRefusesAnExpression) {
  const struct {
    const char* picture;
    const char* typed;     // nullptr: the shown text is left as it is
    const char* button;
    const char* filter;    // the page's and the model's input filter afterwards
    const char* reject;
    // In both refused cases the table still expects the joined text in the field and the model.
    const char* refused;   // the expression a box names; the editor stays open
  } cases[] = {
      {"picFilter", nullptr, "cmdOk", ".txt;.csv", "", nullptr},
      {"picFilter", "\\.txt$\n\n\\.csv$\n", "cmdOk", "\\.txt$;\\.csv$", "", nullptr},
      {"picFilter", "\n\n", "cmdOk", "", "", nullptr},
      {"picFilter", "a\n;;\nb;c", "cmdCancel", ".txt;.csv", "", nullptr},
      {"picFilter", "\\.txt$\n(unclosed\n", "cmdOk", "\\.txt$;(unclosed", "", "(unclosed"},
      {"picReject", "\\.bak$\n\\.tmp$", "cmdOk", ".txt;.csv", "\\.bak$;\\.tmp$", nullptr},
      {"picReject", "^((\\w*)*)*x", "cmdOk", ".txt;.csv", "^((\\w*)*)*x", "^((\\w*)*)*x"},
  };
  // A fresh rig per case, so each starts from ".txt;.csv", an empty reject list and no recorded
  // boxes.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " " + (c.typed ? c.typed : "<as shown>") + " " + c.button);
    Rig r;
    const bool filter = std::string(c.picture) == "picFilter";
    bool stayed = false;
    // The first lambda opens the modal editor; the second runs on it while it is up.
    onDialog([&] { press(r.w().findChild<QToolButton*>(c.picture)); }, [&](QDialog* d) {
      EXPECT_EQ(d->objectName(), "frmRegExp");
      EXPECT_EQ(d->windowTitle(), filter ? QString::fromUtf8("Regular Expressions \u00b7 Filter")
                                         : QString::fromUtf8("Regular Expressions \u00b7 Reject"));
      EXPECT_EQ(child<QLabel>(d, "lblType")->text(),
                filter ? QString::fromUtf8("Filter \u00b7 Regular Expression List")
                       : QString::fromUtf8("Reject \u00b7 Regular Expression List"));
      EXPECT_EQ(child<controls::vistrel>(d, "vistrel1")->Caption(), "One regular-expression per line!");
      auto* text = child<QPlainTextEdit>(d, "rtFilter");
      // The field's ';'-separated list is shown one entry per line.
      EXPECT_EQ(text->toPlainText(), filter ? ".txt\n.csv" : "");
      if (c.typed) text->setPlainText(c.typed);
      click(d, c.button);
      // A refused expression leaves the editor open; rejecting it ends the modal dialog so the
      // checks below can run.
      stayed = d->isVisible();
      if (stayed) d->reject();
    });
    EXPECT_EQ(r.box("txtFilter")->text(), c.filter);
    EXPECT_EQ(r.box("txtReject")->text(), c.reject);
    EXPECT_EQ(r.s.model.RoziRoruners[0].InputFilter, c.filter);
    EXPECT_EQ(r.s.model.RoziRoruners[0].RejectFilter, c.reject);
    EXPECT_EQ(stayed, c.refused != nullptr);
    if (c.refused) {
      ASSERT_EQ(r.boxes->entries.size(), 1);
      EXPECT_EQ(r.boxes->entries[0].title, "Invalid Regular Expression");
      EXPECT_EQ(r.boxes->entries[0].text, QString("Regular Expression: \n\n") + c.refused + "\n\nis invalid!");
      EXPECT_EQ(r.boxes->entries[0].icon, prompts::Icon::Exclamation);
    } else {
      EXPECT_TRUE(r.boxes->entries.isEmpty());
    }
  }
}

// The steps share one tester, so a step that raises an error leaves the previous result in place:
// "(unclosed" keeps "abXcd" from the replace before it, and the reversed range "[z-a]" keeps "No
// Match".
TEST(RegExpTester, ShowsMatchReplaceAndKeepsTheResultOnAnError) {
  auto boxes = std::make_shared<prompts::Recorder>();
  prompts::install(boxes);
  ui::RegExpTester t;
  EXPECT_EQ(t.objectName(), "frmRegExpTest");
  EXPECT_EQ(t.windowTitle(), "Test Regular Expressions");
  for (const char* name : {"txtString", "txtRegExpTest", "txtReplace", "txtOptions", "txtResult"})
    EXPECT_EQ(t.findChild<QLineEdit*>(name)->text(), "") << name;
  const struct {
    const char* subject;
    const char* pattern;
    const char* button;
    const char* result;  // txtResult afterwards
    bool box;            // the "ERROR" box
  } steps[] = {
      {"ab12cd", "[0-9]+", "asxTest", "Match", false},
      {"ab12cd", "[0-9]+", "asxReplace", "abXcd", false},
      {"ab12cd", "(unclosed", "asxTest", "abXcd", true},
      {"ab12cd", "zz", "asxReplace", "No Match", false},
      {"ab12cd", "x|[z-a]", "asxReplace", "No Match", true},
      {"ab12cd", "zz", "asxTest", "No Match", false},
      {"AB12CD", "ab", "asxTest", "No Match", false},  // no options: case counts, as in the daemon
  };
  // The replacement "X" is set once and used by every replace step: "[0-9]+" on "ab12cd" gives
  // "abXcd".
  t.replacementBox()->setText("X");
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.pattern) + " " + s.button);
    // Cleared so each step counts only its own boxes.
    boxes->entries.clear();
    t.subjectBox()->setText(s.subject);
    t.patternBox()->setText(s.pattern);
    t.findChild<QPushButton*>(s.button)->click();
    EXPECT_EQ(t.resultBox()->text(), s.result);
    ASSERT_EQ(boxes->entries.size(), s.box ? 1 : 0);
    if (s.box) {
      EXPECT_EQ(boxes->entries[0].title, "ERROR");
      EXPECT_EQ(boxes->entries[0].icon, prompts::Icon::Critical);
      EXPECT_TRUE(boxes->entries[0].text.startsWith("Regular Expression Error: Error in RegExpr."));
    }
  }
  prompts::install(nullptr);
}

// The tester opens empty from both the menu and the side bar dispatch, and also opens from the
// list editor's test button on top of the editor.
TEST(RegExpTester, OpensEmptyFromTheMenuTheSideBarAndTheEditor) {
  Rig r;
  for (const auto& open : std::initializer_list<std::function<void()>>{
           [&] { r.w().dispatch("TESTRE"); }, [&] { r.w().dispatchSideBar("TESTRE"); }}) {
    onDialog(open, [](QDialog* d) {
      EXPECT_EQ(d->objectName(), "frmRegExpTest");
      EXPECT_EQ(child<QLineEdit>(d, "txtString")->text(), "");
      click(d, "cmdOk");
    });
  }
  QString opened;
  onDialog([&] { ui::EditRegExpList(ui::FilterList::Input, r.box("txtFilter"), &r.w()); }, [&](QDialog* editor) {
    // Registered before the click that opens the tester, because a modal dialog's click returns
    // only once that dialog is closed.
    whenModal([&](QDialog* tester) {
      opened = tester->objectName();
      click(tester, "cmdOk");
    });
    click(editor, "asxTest");
    // Closing the tester leaves the list editor open underneath.
    EXPECT_TRUE(editor->isVisible());
    click(editor, "cmdCancel");
  });
  EXPECT_EQ(opened, "frmRegExpTest");
}

// Each move runs in a fresh dialog over the same session; moves at an edge, or with no selection
// (-1), change nothing, and otherwise the selection follows the moved entry, e.g. row 1 "up" gives
// "bac" with row 0 selected.
TEST(Organize, MovesChangeOnlyTheList) {
  Rig r({job("a", "a"), job("b", "b"), job("c", "c")});
  ui::OrganizeDialog d(r.s, {});
  EXPECT_EQ(d.windowTitle(), "Organize RoziRoruners");
  EXPECT_EQ(d.findChild<controls::vistrel*>("vistrel1")->Caption(), "RoziRoruner List");
  const struct {
    int selected;
    const char* key;
    const char* order;
    int after;  // the selected entry afterwards
  } moves[] = {
      {0, "up", "abc", 0},     {2, "down", "abc", 2}, {2, "bottom", "abc", 2}, {0, "top", "abc", 0},
      {-1, "down", "abc", -1}, {1, "up", "bac", 0},   {1, "down", "acb", 2},   {2, "top", "cab", 0},
      {0, "bottom", "bca", 2},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(std::to_string(m.selected) + " " + m.key);
    ui::OrganizeDialog fresh(r.s, {});
    fresh.list()->setCurrentRow(m.selected);
    fresh.findChild<QAction*>(m.key)->trigger();
    QString order;
    for (int i = 0; i < fresh.list()->count(); ++i) order += fresh.list()->item(i)->text();
    EXPECT_EQ(order, m.order);
    EXPECT_EQ(fresh.list()->currentRow(), m.after);
  }
  // After all nine dialogs the session's model is still a, b, c, because the dialog works only on
  // its own list.
  EXPECT_EQ(descriptions(r.s), (QStringList{"a", "b", "c"}));
}

// Two records share the name "Same"; Ok must place each record by its original index, not look it
// up by name, or "first" and "second" could swap.
TEST(Organize, OkRebuildsTheModelByOriginalIndexAndShowsTheFirst) {
  Rig r({job("Same", "first"), job("beta", "beta"), job("Same", "second"), job("Alpha", "alpha")});
  // A full copy to compare against after Cancel and to check the moved record field by field.
  const jobfile::JobFile before = r.s.model;
  // Cancel after moves and a sort: nothing changes.
  onDialog([&] { r.w().dispatch("ORGANIZE"); }, [](QDialog* d) {
    EXPECT_EQ(d->objectName(), "frmOrganize");
    auto* list = child<QListWidget>(d, "lbList");
    // Row 3 is "Alpha": moved to the top and then sorted, yet Cancel discards all of it.
    list->setCurrentRow(3);
    d->findChild<QAction*>("top")->trigger();
    d->findChild<QAction*>("sort")->trigger();
    click(d, "cmdCancel");
  });
  EXPECT_EQ(r.s.model, before);

  // The second "Same" to the top, then Ok: each "Same" keeps its own record.
  r.w().roziRorunerList()->setCurrentIndex(1);
  onDialog([&] { r.w().dispatchSideBar("ORGANIZE"); }, [](QDialog* d) {
    auto* list = child<QListWidget>(d, "lbList");
    // Row 2 is the "Same" whose description is "second".
    list->setCurrentRow(2);
    d->findChild<QAction*>("top")->trigger();
    click(d, "cmdOk");
  });
  EXPECT_EQ(descriptions(r.s), (QStringList{"second", "first", "beta", "alpha"}));
  // The whole record, not just its name, comes from original index 2.
  EXPECT_EQ(r.s.model.RoziRoruners[0], before.RoziRoruners[2]);
  EXPECT_EQ(r.listed(), (QStringList{"Same", "Same", "beta", "Alpha"}));
  EXPECT_EQ(r.w().roziRorunerList()->currentIndex(), 0);
  EXPECT_EQ(r.s.CurrentRoziRoruner, 0);
  EXPECT_EQ(r.box("txtDescription")->text(), "second");

  // Sorting: case ignored, the two "Same" in their list order.
  onDialog([&] { r.w().dispatch("ORGANIZE"); }, [](QDialog* d) {
    d->findChild<QAction*>("sort")->trigger();
    EXPECT_EQ(child<QListWidget>(d, "lbList")->currentRow(), -1);
    click(d, "cmdOk");
  });
  EXPECT_EQ(descriptions(r.s), (QStringList{"alpha", "beta", "second", "first"}));
  EXPECT_EQ(r.box("txtDescription")->text(), "alpha");
}

// With no RoziRoruners, ORGANIZE opens no dialog, and a dialog built directly still survives every
// action and SaveList on an empty list, leaving the count at 0.
TEST(Organize, NothingToOrderOpensNothing) {
  Rig r(QList<jobfile::RoziRoruner>{});
  r.w().dispatch("ORGANIZE");
  // Lets any dialog that was posted come up before checking for a modal widget.
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // The dialog itself copes with an empty list.
  ui::OrganizeDialog d(r.s, {});
  for (const char* key : {"up", "down", "top", "bottom", "sort"}) d.findChild<QAction*>(key)->trigger();
  d.SaveList();
  EXPECT_EQ(r.s.RoziRorunerCount(), 0);
}

TEST(AboutBox, VersionLineAndCredits) {
  Rig r;
  QString credits;
  onDialog([&] { r.w().dispatch("ABOUT"); }, [&](QDialog* d) {
    EXPECT_EQ(d->objectName(), "frmAbout");
    // A blank caption: an empty one would show the program's name instead.
    EXPECT_FALSE(d->windowTitle().isEmpty());
    EXPECT_TRUE(d->windowTitle().trimmed().isEmpty());
    EXPECT_EQ(child<QLabel>(d, "lblTitle")->text(), "Mervane Zuri");
    EXPECT_EQ(child<QLabel>(d, "lblVersion")->text(),
              "Version " + VersionText() + "   Build " + QString::number(versionRevision()));
    // asxLabel4 is not checked here.
    for (const char* line : {"asxLabel1", "asxLabel2", "asxLabel3", "asxLabel5", "asxLabel6"})
      EXPECT_FALSE(child<QLabel>(d, line)->text().isEmpty()) << line;
    // No credits folder beside the test program.
    whenModal([&](QDialog* c) {
      EXPECT_EQ(c->windowTitle(), "Credits");
      credits = child<QPlainTextEdit>(c, "rtCredits")->toPlainText();
      c->reject();
    });
    click(d, "cmdCredits");
    click(d, "cmdClose");
  });
  EXPECT_EQ(credits, "Credits file not found!");
  EXPECT_TRUE(r.boxes->entries.isEmpty());

  // Built directly, the box joins version and build as "Version 3.0   Build 7", with three spaces
  // between them.
  ui::AboutBox box("3.0", 7);
  EXPECT_EQ(box.findChild<QLabel*>("lblVersion")->text(), "Version 3.0   Build 7");

  // A small RTF file whose bold group and paragraph mark are shown as plain text, "Thanks to
  // everyone.\n".
  const QString path = makeDir("credits") + "/credits.rtf";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 Thanks to {\\b everyone}.\\par}");
  f.close();
  ui::CreditsBox shown(path);
  EXPECT_EQ(shown.text()->toPlainText(), "Thanks to everyone.\n");
  shown.show();
  // A click on the text area accepts the credits box and closes it.
  QTest::mouseClick(shown.text()->viewport(), Qt::LeftButton);
  EXPECT_FALSE(shown.isVisible());
  EXPECT_EQ(shown.result(), QDialog::Accepted);
}

// The splash shows the configuration's load as it goes and what it ended in.
TEST(Splash, ShowsTheProgressOfTheLoad) {
  // The splash follows this session's load from here on.
  Session s;
  ui::StartupWindow splash(SplashVersionLabel("3.0", 7));
  splash.showProgressOf(s);
  QStringList shown;
  // Connected after the splash, so both see the same messages in the same order.
  QObject::connect(&s, &Session::progress, [&shown](const QString& t) { shown << t; });
  const QString path = rootDir() + "/splash.ini";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A CRLF ini with a CONFIGURATION section and two job sections; only the job sections "[Job]"
  // and "[Other Job]" get a "Loading [...]" line between the opening and closing messages.
  f.write("[CONFIGURATION]\r\n\r\n[Job]\r\nEnabled=1\r\n\r\n[Other Job]\r\n");
  f.close();
  s.ConfigurationPath = path;
  ASSERT_TRUE(LoadConfiguration(s));
  EXPECT_EQ(shown, (QStringList{"Loading configuration.....", "Loading [Job] .....",
                                "Loading [Other Job] .....", "Configuration loaded."}));
  // The splash keeps the last message, the one the load ended in.
  EXPECT_EQ(splash.findChild<QLabel*>("lblStartup")->text(), "Configuration loaded.");
  EXPECT_EQ(splash.findChild<QLabel*>("lblVersion")->text(), "Version 3.0   Build 7");
}
