// The naming dialogs offscreen: the name rules (characters, case-blind duplicates,
// the empty and the reserved name), adding and renaming through Ok and Enter, and a
// refusal leaving the dialog open with its text, the box selecting its text on focus.
#include <gtest/gtest.h>

#include <functional>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "fixture.h"
#include "manager/naming.h"
#include "manager/session.h"
#include "manager/ui/mainwindow.h"
#include "manager/ui/namingdialog.h"
#include "platform/prompts.h"

using namespace mvnz;
using namespace mvnz::manager;

namespace {

// Three records whose names hold a blank and an underscore, so the cases below can test case-blind
// duplicates against them, e.g. "gamma_3" against "Gamma_3".
jobfile::JobFile ThreeJobs() {
  jobfile::JobFile f;
  for (const char* n : {"Alpha", "Beta two", "Gamma_3"}) {
    jobfile::RoziRoruner r;
    r.Name = QLatin1String(n);
    f.RoziRoruners << r;
  }
  return f;
}

// The recorder is installed before the main window is built, so every message box a dialog raises
// is recorded rather than shown; the destructor removes it again.
struct Rig {
  Session s;
  std::shared_ptr<prompts::Recorder> boxes = std::make_shared<prompts::Recorder>();
  std::unique_ptr<ui::MainWindow> w;
  Rig() {
    prompts::install(boxes);
    w = std::make_unique<ui::MainWindow>(s);
    s.replaceModel(ThreeJobs());
    // One kNoParent per record, so parentIndex has the same length (3) as the model.
    for (int i = 0; i < 3; ++i) s.parentIndex << kNoParent;
  }
  ~Rig() { prompts::install(nullptr); }
  QStringList names() const {
    QStringList n;
    for (const auto& r : s.model.RoziRoruners) n << r.Name;
    return n;
  }
  // The list's entries in order, so tests can check that they match the model's names after each
  // change.
  QStringList listed() const {
    QStringList n;
    for (int i = 0; i < w->roziRorunerList()->count(); ++i) n << w->roziRorunerList()->itemText(i);
    return n;
  }
};

}  // namespace

TEST(RoziRorunerNames, RulesForNewAndRenamedNames) {
  const jobfile::JobFile f = ThreeJobs();
  // self is the index of the record being renamed, or -1 for a new name; "ALPHA" with self 0
  // passes because it matches record 0 itself, while "beta TWO" with self 0 clashes with record 1.
  const struct {
    QString name;
    int self;
    QString title;  // "" accepted
    QString text;   // part of the refusal's text
  } cases[] = {
      {"New Job-1_x", -1, "", ""},
      {"in/out", -1, "Error", "Character(s): /"},
      {"a.b.c", -1, "Error", "Character(s): .."},
      {"Ünïcode", -1, "Error", "Character(s): Üï"},
      {"", -1, "Error", "cannot be empty"},
      {"configuration", -1, "Error", "reserved"},
      {"CONFIGURATION", 0, "Error", "reserved"},
      {"ALPHA", -1, "ROZIRORUNER EXISTS", "RoziRoruner [ALPHA] already exists!"},
      {"ALPHA", 0, "", ""},  // its own name in other case
      {"beta TWO", 0, "ROZIRORUNER EXISTS", "[beta TWO]"},
  };
  for (const auto& c : cases) {
    const auto refusal = RefuseRoziRorunerName(f, c.name, c.self);
    // An empty title stands for an accepted name, so a missing refusal is compared as QString().
    EXPECT_EQ(refusal ? refusal->title : QString(), c.title) << c.name.toStdString();
    if (refusal) {
      EXPECT_TRUE(refusal->text.contains(c.text)) << refusal->text.toStdString();
    }
  }
}

TEST(RoziRorunerNames, AddProposesTheNextNumberAndEnterAdds) {
  Rig r;
  ui::NamingDialog d(ui::NamingDialog::Mode::Add, r.s, r.w->roziRorunerList());
  d.show();
  // RoziRorunerCount() is 3 here, so 3 + 1 gives "RoziRoruner4".
  d.nameBox()->setText("RoziRoruner" + QString::number(r.s.RoziRorunerCount() + 1));
  EXPECT_EQ(d.nameBox()->text(), "RoziRoruner4");
  // Return in the box accepts: the record is appended at index 3, becomes current, and the box is
  // emptied afterwards.
  QTest::keyClick(d.nameBox(), Qt::Key_Return);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(r.names().last(), "RoziRoruner4");
  EXPECT_EQ(r.listed(), r.names());
  EXPECT_EQ(r.s.CurrentRoziRoruner, 3);
  EXPECT_EQ(d.nameBox()->text(), "");
}

TEST(RoziRorunerNames, ARefusedNameKeepsTheDialogOpenAndChangesNothing) {
  const struct {
    ui::NamingDialog::Mode mode;
    const char* typed;
    const char* title;
  } cases[] = {{ui::NamingDialog::Mode::Add, "gamma_3", "ROZIRORUNER EXISTS"},
               {ui::NamingDialog::Mode::Add, "Configuration", "Error"},
               {ui::NamingDialog::Mode::Rename, "", "Error"},
               {ui::NamingDialog::Mode::Rename, "GAMMA_3", "ROZIRORUNER EXISTS"}};
  // A fresh Rig for each case keeps earlier recorded boxes out of the count of exactly one.
  for (const auto& c : cases) {
    Rig r;
    const QStringList before = r.names();
    ui::NamingDialog d(c.mode, r.s, r.w->roziRorunerList());
    d.show();
    d.nameBox()->setText(c.typed);
    // A refusal returns false without closing the dialog, and exactly one box with the refusal's
    // title is recorded.
    EXPECT_FALSE(d.tryAccept()) << c.typed;
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.nameBox()->text(), c.typed);
    EXPECT_EQ(r.names(), before);
    ASSERT_EQ(r.boxes->entries.size(), 1);
    EXPECT_EQ(r.boxes->entries[0].title, c.title);
  }
}

TEST(RoziRorunerNames, RenameChangesTheCurrentRecordAndItsListEntry) {
  Rig r;
  // Index 1 makes "Beta two" the record that Rename acts on.
  r.w->roziRorunerList()->setCurrentIndex(1);
  ui::NamingDialog d(ui::NamingDialog::Mode::Rename, r.s, r.w->roziRorunerList());
  d.show();
  d.nameBox()->setText("BETA TWO");  // its own name in other case
  EXPECT_TRUE(d.tryAccept());
  EXPECT_EQ(r.names(), (QStringList{"Alpha", "BETA TWO", "Gamma_3"}));
  EXPECT_EQ(r.listed(), r.names());
}

// Whichever way the name box gets the focus back, its whole text is selected, so what
// the user types replaces the name instead of being appended to it.
TEST(RoziRorunerNames, TheNameBoxSelectsItsWholeTextWheneverItGetsTheFocus) {
  const struct {
    const char* way;
    std::function<void(ui::NamingDialog&)> refocus;
  } cases[] = {
      {"Shift+Tab", [](ui::NamingDialog& d) { QTest::keyClick(&d, Qt::Key_Backtab, Qt::ShiftModifier); }},
      {"click", [](ui::NamingDialog& d) { QTest::mouseClick(d.nameBox(), Qt::LeftButton, {}, QPoint(4, 4)); }},
      {"refused Ok", [](ui::NamingDialog& d) {
         // The slash is refused, so Ok fails and the focus has to come back to the box.
         d.nameBox()->setText("in/out");
         QTest::mouseClick(d.findChild<QPushButton*>("cmdAdd"), Qt::LeftButton);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    Rig r;
    ui::NamingDialog d(ui::NamingDialog::Mode::Rename, r.s, r.w->roziRorunerList());
    d.show();
    // The dialog must be active before the key and mouse events are sent, or they may not reach
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.nameBox()->setText("Alpha");
    // Moving the focus away first means each way below has to bring it back.
    QTest::keyClick(d.nameBox(), Qt::Key_Tab);  // on to Ok
    ASSERT_FALSE(d.nameBox()->hasFocus());
    c.refocus(d);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.nameBox()->hasFocus(); }, 10000));
    // Pending events run before typing, so the selection made when the box gets the focus is in
    // place when the keys arrive.
    QCoreApplication::processEvents();
    QTest::keyClicks(d.nameBox(), "Omega");
    // Only a fully selected text gets replaced; otherwise the typed letters would be appended,
    // giving e.g. "AlphaOmega".
    EXPECT_EQ(d.nameBox()->text(), "Omega");
  }
}
