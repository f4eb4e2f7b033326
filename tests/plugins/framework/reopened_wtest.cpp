// Every plug-in dialog opened on a stored command and closed with Ok alone, driven as
// a user does (the Ok button clicked, or Enter in the control that has the focus),
// offscreen through Props as the configuration manager calls it: the command Ok
// stores is the one that was stored, text for text, and it is shown as its action
// reads it. For the file actions and AssignValue, the action also runs on a small
// fixture before and after and does the same.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>
#include <optional>

#include "dialogdriver.h"
#include "library/kepttexts.h"
#include "platform/prompts.h"
#include "pluginfixture.h"
#include "testenv.h"

using namespace mvnz;
using test::params;
using test::sentLines;
using test::withDialog;

namespace {

// How Ok is given.
enum class Ok { Click, Enter };

// Opens plugin's dialog on stored (Data 1..n), lets look see it, then gives Ok. The
// parameters Ok stored; nullopt when Ok was refused (the dialog then stays open and
// is cancelled).
std::optional<QStringList> OkAlone(const QString& plugin, const QStringList& stored, Ok how,
                                   const std::function<void(QDialog*)>& look = {}) {
  test::Plugin p = test::loadPlugin(plugin);
  EXPECT_NE(p.setup, nullptr) << plugin.toStdString();
  if (!p.setup) return std::nullopt;
  p->Init();
  QString module = plugin;
  withDialog([&](QDialog* d) {
    if (look) look(d);
    if (how == Ok::Click) {
      auto* ok = d->findChild<QPushButton*>("cmdSave");
      if (ok) QTest::mouseClick(ok, Qt::LeftButton);
    } else {
      d->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(d));
      QWidget* focus = QApplication::focusWidget();
      QTest::keyClick(focus ? focus : d, Qt::Key_Return);
    }
    if (d->isVisible()) d->reject();
  });
  p->Props(module, params(stored));
  if (p->DataCount() == 0) return std::nullopt;
  QStringList saved;
  for (short i = 1; i <= p->DataCount(); ++i) {
    QString v;
    EXPECT_EQ(p->Data(i, &v), 0);
    saved << v;
  }
  return saved;
}

struct StoredCommand {
  const char* plugin;
  QStringList filled;    // Data 1..n of a full command
  QList<int> required;   // the parameters Ok refuses empty
};

const StoredCommand kDialogs[] = {
    {"Relocate", {"/in/<FileName>", "/out/<FileName>", "0", "1"}, {1, 2}},
    {"Duplicate", {"/in/<FileName>", "/out/<FileName>", "1", "0"}, {1, 2}},
    {"Erase", {"/in/<FileName>", "1", "0"}, {1}},
    {"Scour", {"14", "/in/<FileName>"}, {1, 2}},
    {"MakeFolder", {"/out/<yyyy>"}, {1}},
    {"DropFolder", {"/out"}, {1}},
    {"AssignValue", {"Local", "5", "Add", "1", "2", "", "", "0"}, {2, 3}},
    {"Sleep", {"5", "1000"}, {1, 2}},
    {"JournalNote", {"Done with <FileName>"}, {1}},
    {"BrowseLink", {"http://example.invalid/"}, {1}},
};

// The forms a stored parameter takes.
const QStringList kForms = {"",     " ",     "  a b ", "0",     "1",     "2",     "True",
                            "False", "<LC1>", "1.5",   "7.9",   "-3",    "99999", "abc"};

}  // namespace

class ReopenedDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    prompts::install(recorder);
    test::installRecordingLog();
    sentLines().clear();
  }
  void TearDown() override { prompts::install(nullptr); }
  std::shared_ptr<prompts::Recorder> recorder = std::make_shared<prompts::Recorder>();
};

// Each parameter of every dialog in each stored form: Ok alone stores the command as
// it stood, text for text; an empty required box refuses Ok (a beep) and stores
// nothing, so the command stays as it was too.
TEST_F(ReopenedDialogs, OkAloneStoresEveryParameterAsItStood) {
  int n = 0;
  for (const StoredCommand& c : kDialogs)
    for (int index = 1; index <= c.filled.size(); ++index)
      for (const QString& form : kForms) {
        QStringList stored = c.filled;
        stored[index - 1] = form;
        if (stored.join(QString()).isEmpty()) continue;  // a new command
        SCOPED_TRACE(QString("%1 parameter %2 stored as [%3]").arg(c.plugin).arg(index).arg(form).toStdString());
        recorder->beeps = 0;
        const std::optional<QStringList> saved = OkAlone(c.plugin, stored, ++n % 2 ? Ok::Click : Ok::Enter);
        if (form.isEmpty() && c.required.contains(index)) {
          EXPECT_FALSE(saved.has_value());
          EXPECT_EQ(recorder->beeps, 1);
          continue;
        }
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(*saved, stored);
      }
}

// A stored command is shown as its action reads it: a switch the action takes as on
// is ticked, one it takes as off is clear, one known only at run time (a token) or
// no mode at all greyed; a text box shows the text as it stands.
TEST_F(ReopenedDialogs, AStoredCommandIsShownAsItsActionReadsIt) {
  const struct {
    const char* plugin;
    QStringList stored;
    const char* control;
    const char* shown;  // a box's text; a check box "1" ticked, "0" clear, "2" greyed
  } cases[] = {
      // An empty overwrite: Relocate keeps an existing target and makes no folder,
      // Duplicate overwrites.
      {"Relocate", {"/in/a", "/out/a", "", ""}, "chkOverwrite", "0"},
      {"Relocate", {"/in/a", "/out/a", "", ""}, "chkAutoCreate", "0"},
      {"Duplicate", {"/in/a", "/out/a", "", ""}, "chkOverwrite", "1"},
      {"Duplicate", {"/in/a", "/out/a", "True", "0"}, "chkOverwrite", "1"},
      {"Relocate", {"/in/a", "/out/a", "True", "True"}, "chkOverwrite", "0"},
      {"Relocate", {"/in/a", "/out/a", "True", "True"}, "chkAutoCreate", "0"},
      {"Relocate", {"/in/a", "/out/a", "<LC1>", "1"}, "chkOverwrite", "2"},
      {"Duplicate", {"/in/a", "/out/a", "1", "1.0"}, "chkAutoCreate", "0"},
      {"Erase", {"/in/a", "<LC3>", "0"}, "chkEmptyOnly", "2"},
      {"Erase", {"/in/a", "abc", "0"}, "chkEmptyOnly", "2"},
      {"Erase", {"/in/a", "0", "False"}, "chkRecycle", "1"},
      {"Erase", {"/in/a", "0", ""}, "chkRecycle", "1"},
      {"Scour", {"<LC1>", "/in/a"}, "txtPurgeDays", "<LC1>"},
      {"Scour", {"abc", "/in/a"}, "txtPurgeDays", "abc"},
      {"Scour", {"7.9", "/in/a"}, "txtPurgeDays", "7.9"},
      {"Scour", {"0", "/in/a"}, "txtPurgeDays", "0"},
      {"AssignValue", {"Local", "5", "<LC2>", "1", "2", "", "", "0"}, "cmbVarFunction", "<LC2>"},
      {"AssignValue", {"Local", "5", "<LC2>", "1", "2", "", "", "0"}, "txtData2", "2"},
      {"AssignValue", {"Local", "5", "Add", "1", "2", "", "", "1.0"}, "chkDisableVerbose", "0"},
      {"AssignValue", {"USER", "5", "Add", "1", "2", "", "", "0"}, "optLocal", "0"},
      {"AssignValue", {"USER", "5", "Add", "1", "2", "", "", "0"}, "optGlobal", "0"},
      {"AssignValue", {"global", "5", "Add", "1", "2", "", "", "0"}, "optGlobal", "1"},
      {"Sleep", {"2.5", "<LC1>"}, "cmbUnits", "<LC1>"},
      // No URL: the scheme is offered, the URL stays empty (the action fails rather
      // than opening the browser on the scheme alone).
      {"BrowseLink", {""}, "txtURL", "http://"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.plugin) + " " + c.stored.join('|').toStdString() + " " + c.control);
    const auto saved = OkAlone(c.plugin, c.stored, Ok::Click, [&](QDialog* d) {
      auto* control = d->findChild<QWidget*>(c.control);
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(ControlValue(control), c.shown);
    });
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, c.stored);
  }
}

// What the user changes is still stored as the control gives it: a click on a
// greyed box, a day count typed, another function chosen (which empties every
// operand, the hidden ones too), a scope picked for a command that stored none.
TEST_F(ReopenedDialogs, WhatTheUserChangesIsStoredAsTheControlGivesIt) {
  const struct {
    const char* name;
    const char* plugin;
    QStringList stored;
    std::function<void(QDialog*)> change;
    QStringList saved;
  } cases[] = {
      {"an empty overwrite ticked",
       "Relocate",
       {"/in/a", "/out/a", "", ""},
       [](QDialog* d) { test::child<QCheckBox>(d, "chkOverwrite")->click(); },
       {"/in/a", "/out/a", "1", ""}},
      {"a token switch clicked",
       "Relocate",
       {"/in/a", "/out/a", "<LC1>", "1"},
       [](QDialog* d) { test::child<QCheckBox>(d, "chkOverwrite")->click(); },
       {"/in/a", "/out/a", "1", "1"}},
      {"a box ticked and cleared again keeps its text",
       "Duplicate",
       {"/in/a", "/out/a", "1", "False"},
       [](QDialog* d) {
         auto* box = test::child<QCheckBox>(d, "chkAutoCreate");
         box->click();
         box->click();
       },
       {"/in/a", "/out/a", "1", "False"}},
      {"days typed into a token",
       "Scour",
       {"<LC1>", "/in/a"},
       [](QDialog* d) {
         auto* days = test::child<QLineEdit>(d, "txtPurgeDays");
         days->selectAll();
         QTest::keyClicks(days, "0");
       },
       {"1", "/in/a"}},
      {"another function",
       "AssignValue",
       {"Local", "5", "<LC2>", "1", "2", "x", "y", "0"},
       [](QDialog* d) {
         test::child<QComboBox>(d, "cmbVarFunction")->setCurrentIndex(0);  // InitVariable
         QTest::keyClicks(test::child<QLineEdit>(d, "txtData1"), "v");
       },
       {"Local", "5", "InitVariable", "v", "", "", "", "0"}},
      {"a scope picked",
       "AssignValue",
       {"USER", "5", "Add", "1", "2", "", "", "0"},
       [](QDialog* d) { test::child<QRadioButton>(d, "optGlobal")->click(); },
       {"Global", "5", "Add", "1", "2", "", "", "0"}},
      {"a URL typed after the scheme",
       "BrowseLink",
       {""},
       [](QDialog* d) { QTest::keyClicks(test::child<QLineEdit>(d, "txtURL"), "example.invalid/"); },
       {"http://example.invalid/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto saved = OkAlone(c.plugin, c.stored, Ok::Click, c.change);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, c.saved);
  }
}

namespace {

// The fixture the actions work on, made anew for each run.
QString FixtureRoot() { return test::rootDir() + "/fixture"; }

void MakeFixture() {
  const QString root = FixtureRoot();
  ASSERT_TRUE(test::removeTree(root));
  ASSERT_TRUE(QDir().mkpath(root + "/in"));
  ASSERT_TRUE(QDir().mkpath(root + "/out"));
  test::writeFile(root + "/in/a.txt", "new");
  test::writeFile(root + "/in/empty.txt", "");
  test::writeFile(root + "/out/a.txt", "old");
  // Three and seven calendar days old.
  for (const auto& [name, days] : {std::pair{"old3.log", 3}, std::pair{"old7.log", 7}}) {
    const QString path = root + "/in/" + name;
    test::writeFile(path, "log");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
  }
}

// The job's constants, as the daemon expands them before the action reads them.
QStringList Expanded(QStringList data) {
  const QStringList constants = {"30", "Add", "0", "0"};  // <LC1> .. <LC4>
  for (QString& d : data) {
    d.replace("<ROOT>", FixtureRoot());
    for (int n = 1; n <= constants.size(); ++n) d.replace(QString("<LC%1>").arg(n), constants[n - 1]);
  }
  return data;
}

// What a run did: the files left (with their bytes), the Error flag, the lines sent
// and the variable slots set.
QStringList RunOnFixture(const QString& plugin, const QStringList& stored) {
  MakeFixture();
  sentLines().clear();
  test::Plugin p = test::loadPlugin(plugin);
  p->SetAutoLog(true);
  QString module = plugin;
  p->RunP(module, params(Expanded(stored)));
  QStringList out{QString("Error=%1").arg(p->Error() ? 1 : 0)};
  QDirIterator it(FixtureRoot(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  QStringList files;
  while (it.hasNext()) {
    const QString path = it.next();
    files << path.mid(FixtureRoot().size()) + "=" + QString::fromUtf8(test::readFile(path));
  }
  files.sort();
  out += files;
  for (const auto& l : sentLines()) out << QString("%1 %2").arg(l.level).arg(l.text);
  for (short k = 0; k < 15; ++k) {
    VarType v;
    if (p->LocalVar(k, &v) == 0 && v.Use) out << QString("LV%1=%2").arg(k + 1).arg(v.Value);
    if (p->GlobalVar(k, &v) == 0 && v.Use) out << QString("GV%1=%2").arg(k + 1).arg(v.Value);
  }
  return out;
}

}  // namespace

// The action on a small fixture does the same after Ok alone as before it: files
// kept, moved, replaced or purged alike, the same lines and variables.
TEST_F(ReopenedDialogs, TheActionDoesTheSameAfterOkAlone) {
  const struct {
    const char* plugin;
    QStringList stored;
    const char* before;  // a line of what the stored command does, to see the run took place
  } cases[] = {
      // No overwrite and no folders: the existing target stays.
      {"Relocate", {"<ROOT>/in/a.txt", "<ROOT>/out/a.txt", "", ""}, "/out/a.txt=old"},
      {"Relocate", {"<ROOT>/in/a.txt", "<ROOT>/made/a.txt", "0", ""}, "/in/a.txt=new"},
      {"Relocate", {"<ROOT>/in/a.txt", "<ROOT>/out/a.txt", "True", "0"}, "/out/a.txt=old"},
      {"Duplicate", {"<ROOT>/in/a.txt", "<ROOT>/out/a.txt", "True", "0"}, "/out/a.txt=new"},
      {"Duplicate", {"<ROOT>/in/a.txt", "<ROOT>/out/a.txt", "<LC1>", "0"}, "/out/a.txt=new"},
      {"Duplicate", {"<ROOT>/in/a.txt", "<ROOT>/made/a.txt", "1", "1.0"}, "Error=1"},
      // A token mode and recycle value ("0", "0"): a permanent delete.
      {"Erase", {"<ROOT>/in/a.txt", "<LC3>", "<LC4>"}, "0 Deleting file"},
      {"Erase", {"<ROOT>/in/a.txt", "True", "0"}, "/in/a.txt=new"},
      {"Erase", {"<ROOT>/in/empty.txt", "", "0"}, "/in/empty.txt="},
      // <LC1> is 30 days: the three-day-old file stays; "abc" purges nothing (a
      // warning); 7.9 days keeps a seven-day-old file.
      {"Scour", {"<LC1>", "<ROOT>/in/old3.log"}, "/in/old3.log=log"},
      {"Scour", {"abc", "<ROOT>/in/old3.log"}, "/in/old3.log=log"},
      {"Scour", {"7.9", "<ROOT>/in/old7.log"}, "/in/old7.log=log"},
      // <LC2> is Add: 1 + 2.
      {"AssignValue", {"Local", "5", "<LC2>", "1", "2", "", "", "0"}, "LV5=3"},
      {"AssignValue", {"USER", "1", "InitVariable", "v", "", "", "", ""}, "0   -> Function : InitVariable"},
      {"AssignValue", {"Global", "2", "Add", "1", "2", "x", "y", "1.0"}, "0      -> Data4 : [y]"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.plugin) + " " + c.stored.join('|').toStdString());
    const QStringList before = RunOnFixture(c.plugin, c.stored);
    EXPECT_TRUE(before.join('\n').contains(c.before)) << before.join('\n').toStdString();
    const auto saved = OkAlone(c.plugin, c.stored, ++n % 2 ? Ok::Click : Ok::Enter);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(RunOnFixture(c.plugin, *saved), before);
  }
}

// The dialogless plug-ins take nothing from Props, so the command keeps its
// parameters (the manager treats the edit as cancelled).
TEST_F(ReopenedDialogs, PlugInsWithoutADialogStoreNothing) {
  for (const char* plugin : {"HostFacts", "RebootHost", "SignOutHost", "PowerOffHost"}) {
    SCOPED_TRACE(plugin);
    test::Plugin p = test::loadPlugin(plugin);
    ASSERT_NE(p.setup, nullptr);
    p->Init();
    QString module = plugin;
    EXPECT_EQ(p->Props(module, params({"1", "True", "<LC1>"})), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(p->DataCount(), 0);
  }
}
