// The guard against a lost control: every menu item, tool button, side-bar link,
// picture button, right-click and pop-up entry of the manager's windows, driven
// offscreen as a user drives it (mouse clicks and keys on the real widgets, found by
// their object names), and what it did: the window or menu it opened, the box it
// showed, the field it wrote or the bytes it saved.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include "fixture.h"
#include "library/regwrap.h"
#include "manager/filecommands.h"
#include "manager/identity.h"
#include "manager/session.h"
#include "manager/ui/manager.h"
#include "manager/ui/splash.h"
#include "managerrig.h"
#include "platform/prompts.h"
#include "platform/registry.h"
#include "userdriver.h"

using namespace mvnz;
using namespace mvnz::manager;
using namespace mvnz::test;

namespace {

// Job "First": a hot folder whose rejected files are moved, with one command of each
// kind the editor's dialogs edit; job "Second": scheduled. AutoStart on, so the
// service button of the global settings can be pressed.
const QByteArray kConfig =
    "[CONFIGURATION]\r\nRoziRoruTitle=T\r\nAutoStart=1\r\nAutoStartState=3\r\n\r\n"
    "[First]\r\nTrigger=FILE\r\nDescription=Inbox\r\nInputFilter=\\.txt$\r\nRejectFilter=\\.tmp$"
    "\r\n"
    "SkipRejected=False\r\nRemoveRejected=False\r\nMoveRejected=True\r\nInterval=30\r\nStableTimer="
    "20\r\n"
    "Command=Relocate]~[/in/a]~[/out/b\r\n"
    "Command=Reschedule]~[H,2\r\n"
    "Command=LoadConfig]~[/etc/other.ini\r\n"
    "Command=ErrorAction]~[False]~[]~[True]~[False]~[]~[True]~[0]~[1]~[False\r\n"
    "Command=Comment]~[keep me\r\n"
    "Enabled=1\r\n\r\n"
    "[Second]\r\nTrigger=TIME\r\nEnabled=1\r\n\r\n";

// Every check builds its own Rig, so no row inherits windows, model edits or recorded boxes from
// the row before. The constructor starts a session and the manager over `kConfig`, written to
// guard.ini, and shows and activates the main window. The destructor closes any open pop-ups and
// then reinstalls `prompts` with nullptr, undoing the constructor's install.
struct Rig {
  Session s;
  std::unique_ptr<ui::Manager> m;
  // Shared with the prompts layer through `install`. It records each box's title and text in
  // `entries` and counts `beeps`, and it gives the `answer` returned to every question.
  std::shared_ptr<prompts::Recorder> boxes = std::make_shared<prompts::Recorder>();
  // This is the file StartedManager loads and the file Save writes. `Saved` and the Enabled-box
  // test read it back byte for byte.
  QString path = rootDir() + "/guard.ini";
  explicit Rig(const QByteArray& config = kConfig) {
    prompts::install(boxes);
    // Every confirmation is declined. That is why the Delete All rows still expect 2 jobs, and why
    // the editor's clear and clear-all rows expect the script to be unchanged.
    boxes->answer = prompts::Answer::No;  // questions are asked, nothing is removed
    // With no default file present, `defaultWritten`'s exists check passes only if the row itself
    // wrote one. The Open Default rows expect exactly one beep under this condition.
    QFile::remove(DefaultConfigPath());
    activation::setPluginFolder(QStringLiteral(MVNZ_BIN_DIR) + "/Plugins");
    m = StartedManager(s, path, config);
    // Shortcut rows send keys to the focused widget, so the window must be shown and active before
    // any row drives it.
    w().show();
    w().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w()));
  }
  ~Rig() {
    // `activePopupWidget` is re-read after each close because closing a submenu can leave its
    // parent menu active. This stops a menu left open by one row from catching the next row's
    // clicks.
    for (QWidget* p = QApplication::activePopupWidget(); p; p = QApplication::activePopupWidget())
      p->close();
    prompts::install(nullptr);
  }
  ui::MainWindow& w() { return m->window(); }
  // Indexes follow kConfig's section order: 0 is "First" and 1 is "Second". The index is not
  // bounds-checked.
  jobfile::RoziRoruner& job(int i) { return s.model.RoziRoruners[i]; }
  template <typename T = QWidget>
  T* get(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (T* found = top->objectName() == QLatin1String(name) ? qobject_cast<T*>(top)
                                                              : top->findChild<T*>(name))
        return found;
    // The failure is non-fatal and nullptr is returned, so the row goes on and later checks report
    // what followed.
    ADD_FAILURE() << "no " << name;
    return nullptr;
  }
  QString lastBox() const {
    // Only the most recent box counts. With nothing recorded this gives an empty QString, which no
    // expected title equals.
    return boxes->entries.isEmpty() ? QString() : boxes->entries.last().title;
  }
  // When no widget has focus, keys go to the main window itself, so its shortcuts still fire.
  QWidget* focused() { return QApplication::focusWidget() ? QApplication::focusWidget() : &w(); }
};

using Drive = std::function<void(Rig&)>;

// Opens the top menu named `top` on the menu bar, then walks `path` through submenus by the
// actions' object names.
Drive Menu(const char* top, const QStringList& path) {
  return [=](Rig& r) { ChooseFromMenuBar(&r.w(), QLatin1String(top), path); };
}
Drive Keys(const char* keys) {
  return [=](Rig& r) {
    // The whole sequence is sent at once; the 20 ms wait lets queued slots of the triggered action
    // run before the check.
    QTest::keySequence(r.focused(), QKeySequence(QLatin1String(keys)));
    QTest::qWait(20);
  };
}
Drive Tool(const char* key) {
  // Only the main window's toolbar named "TOOLBAR" is searched, never the editor's toolbar.
  return
      [=](Rig& r) { ClickToolButton(r.w().findChild<QToolBar*>("TOOLBAR"), QLatin1String(key)); };
}
Drive Click(const char* name) {
  return [=](Rig& r) {
    // The button is looked up at drive time, not when the Drive is built, so it is found in
    // whatever top-level window exists by then.
    press(r.get<QAbstractButton>(name));
    QTest::qWait(20);
  };
}
// Side-bar links are ordinary buttons named "expBar:GROUP:KEY".
Drive Side(const char* link) { return Click(link); }
// Shows the global settings page first (its controls are hidden behind the page).
Drive OnPrefs(const char* name) {
  return [=](Rig& r) {
    press(r.get<QAbstractButton>("expBar:CONFIG:PREFS"));
    // The wait lets the page switch settle before `Click` looks up the control on that page.
    QTest::qWait(20);
    Click(name)(r);
  };
}

// What a row expects: a modal window of that name, else the check to hold.
struct Expect {
  const char* modal = nullptr;
  std::function<bool(Rig&)> holds;
};
// The name is compared with either the dialog's object name or its window title. That lets
// `kOpenTitle`, a title, and "frmOrganize", an object name, share one field.
Expect Opens(const char* name) { return {name, {}}; }
Expect Boxed(const char* title) {
  // The title is captured as a QString by value, so the lambda does not depend on the lifetime of
  // the char pointer.
  return {nullptr, [t = QString::fromUtf8(title)](Rig& r) { return r.lastBox() == t; }};
}
Expect Holds(std::function<bool(Rig&)> check) { return {nullptr, std::move(check)}; }

struct Row {
  const char* what;
  Drive drive;
  Expect expect;
};

// SCOPED_TRACE prefixes every failure with the row's label, because many rows share one
// expectation.
void RunRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Rig r;
    if (row.expect.modal) {
      // The drive runs inside OpenedBy, which reports the modal window it saw; the check accepts a
      // match on either its name or its title.
      const Opened seen = OpenedBy([&] { row.drive(r); });
      EXPECT_TRUE(seen.modal == row.expect.modal || seen.modalTitle == row.expect.modal)
          << seen.modal.toStdString() << " / " << seen.modalTitle.toStdString();
    } else {
      row.drive(r);
      // qWaitFor keeps the event loop running while it polls, for up to 3 s. This lets queued work
      // such as saving, minimising or setting Exiting finish.
      EXPECT_TRUE(QTest::qWaitFor([&] { return row.expect.holds(r); }, 3000));
    }
  }
}

// These are window titles, matched through `seen.modalTitle` in RunRows.
const char kOpenTitle[] = "Select Mervane Configuration File";
const char kSaveTitle[] = "Save Mervane Configuration File";

// A "Settings Saved" box alone is not enough. kConfig holds Description=Inbox, so
// "Description=unsaved" reaches the file only if the save wrote the model as `Edited` changed it.
bool Saved(Rig& r) {
  return r.lastBox() == "Settings Saved" && readFile(r.path).contains("Description=unsaved");
}
Drive Edited(Drive d) {
  return [d](Rig& r) {
    // The model is edited directly, with no widget involved, so the save and reload rows test what
    // they write or read, not what the page shows.
    r.job(0).Description = "unsaved";
    d(r);
  };
}

}  // namespace

// The main window's menus (by mouse), their shortcuts, the toolbar and the side bar.
TEST(UserActions, MainWindowCommands) {
  // Each of the four service-installer entries is expected to minimise the main window.
  const auto minimised = Holds([](Rig& r) { return r.w().isMinimized(); });
  const auto defaultWritten = Holds(
      [](Rig& r) { return r.lastBox() == "Settings Saved" && QFile::exists(DefaultConfigPath()); });
  // Because the Rig answers No, the box title proves the question was asked, and a count of 2
  // proves nothing was deleted.
  const auto askedDeleteAll = Holds([](Rig& r) {
    return r.lastBox() == "Delete All RoziRoruners" && r.s.RoziRorunerCount() == 2;
  });
  // Used together with `Edited`: Description is "unsaved" before the click, and reading "Inbox"
  // again proves the file was reloaded.
  const auto reloaded = Holds([](Rig& r) { return r.job(0).Description == "Inbox"; });
  const auto page = [](const char* name) {
    return Holds([name](Rig& r) {
      // Compares the object name of the main window's current page.
      return r.w().pages()->currentWidget()->objectName() == QLatin1String(name);
    });
  };
  // Each command appears once for every way a user reaches it (menu, shortcut, toolbar, side bar,
  // button), and all those rows share one expectation. Ctrl+A here opens Save As.
  RunRows({
      {"File > Open", Menu("FILE", {"OPEN"}), Opens(kOpenTitle)},
      {"Ctrl+O", Keys("Ctrl+O"), Opens(kOpenTitle)},
      {"TB_OPEN", Tool("TB_OPEN"), Opens(kOpenTitle)},
      {"File > Open Default", Menu("FILE", {"OPENDEFAULT"}),
       Holds([](Rig& r) { return r.boxes->beeps == 1; })},
      {"Shift+F1", Keys("Shift+F1"), Holds([](Rig& r) { return r.boxes->beeps == 1; })},
      {"File > Save", Edited(Menu("FILE", {"SAVE"})), Holds(Saved)},
      {"Ctrl+S", Edited(Keys("Ctrl+S")), Holds(Saved)},
      {"TB_SAVE", Edited(Tool("TB_SAVE")), Holds(Saved)},
      {"File > Save As", Menu("FILE", {"SAVEAS"}), Opens(kSaveTitle)},
      {"Ctrl+A", Keys("Ctrl+A"), Opens(kSaveTitle)},
      {"File > Save to Default", Menu("FILE", {"SAVE2DEFAULT"}), defaultWritten},
      {"Ctrl+W", Keys("Ctrl+W"), defaultWritten},
      {"TB_SAVE2DEFAULT", Tool("TB_SAVE2DEFAULT"), defaultWritten},
      {"File > Exit", Menu("FILE", {"QUIT"}), Holds([](Rig& r) { return r.s.Exiting; })},
      {"Ctrl+Q", Keys("Ctrl+Q"), Holds([](Rig& r) { return r.s.Exiting; })},
      {"TB_RELOAD", Edited(Tool("TB_RELOAD")), reloaded},
      {"TB_SCRIPT", Tool("TB_SCRIPT"), Opens("frmCommandScript")},
      {"Options > Start Service Installer", Menu("OPTIONS", {"STARTINSTALLER"}), minimised},
      {"Ctrl+M", Keys("Ctrl+M"), minimised},
      {"Options > Organize", Menu("OPTIONS", {"ORGANIZE"}), Opens("frmOrganize")},
      {"Ctrl+G", Keys("Ctrl+G"), Opens("frmOrganize")},
      {"Options > Delete All", Menu("OPTIONS", {"DELETEALL"}), askedDeleteAll},
      {"Ctrl+D", Keys("Ctrl+D"), askedDeleteAll},
      {"Options > Test Regular Expressions", Menu("OPTIONS", {"TESTRE"}), Opens("frmRegExpTest")},
      {"Ctrl+N", Keys("Ctrl+N"), Opens("frmRegExpTest")},
      {"Help > Webupdate > Check Now", Menu("HELPTOP", {"UPDATEMENU", "UPDATENOW"}),
       Boxed("Web Update")},
      {"Help > About", Menu("HELPTOP", {"ABOUT"}), Opens("frmAbout")},
      {"Ctrl+I", Keys("Ctrl+I"), Opens("frmAbout")},
      {"side bar RoziRoruners",
       [](Rig& r) {
         // Page 1 is set before the click, so the check passes only if the link then selects
         // asxRoziRoruners.
         r.w().pages()->setCurrentIndex(1);
         Side("expBar:CONFIG:ROZIRORUNER")(r);
       },
       page("asxRoziRoruners")},
      {"side bar Preferences", Side("expBar:CONFIG:PREFS"), page("asxPreferences")},
      {"side bar Local Constants", Side("expBar:CONFIG:LOCALS"), Opens("frmLocalConstants")},
      {"side bar Global Constants", Side("expBar:CONFIG:GLOBALS"), Opens("frmGlobalConstants")},
      {"side bar Command Script", Side("expBar:CONFIG:SCRIPT"), Opens("frmCommandScript")},
      {"side bar Service Installer", Side("expBar:CONFIG:SERVICE"), minimised},
      {"side bar Organize", Side("expBar:OPTIONS:ORGANIZE"), Opens("frmOrganize")},
      {"side bar Delete All", Side("expBar:OPTIONS:CLEAR"), askedDeleteAll},
      {"side bar Test", Side("expBar:OPTIONS:TESTRE"), Opens("frmRegExpTest")},
      {"Add", Click("cmdAddSpooler"), Opens("frmAddRoziRoru")},
      {"Remove", Click("cmdRemoveSpooler"), Boxed("Remove RoziRoruner")},
      {"Rename", Click("cmdRenameScanner"), Opens("frmRenameRoziRoru")},
      {"Local Constants", Click("cmdParameters"), Opens("frmLocalConstants")},
      {"Command Script", Click("cmdCommands"), Opens("frmCommandScript")},
      {"global settings' Global Constants", OnPrefs("cmdSetGlobalConstants"),
       Opens("frmGlobalConstants")},
      {"global settings' service button", OnPrefs("cmdSetupService"), minimised},
  });
}

// The check item shows the stored preference and a click changes it.
TEST(UserActions, AutoCheckShowsTheStoredPreference) {
  // A stored "0" makes the item start unchecked, so the single menu click must turn on both the
  // check and `AutoCheckUpdates`.
  SaveRegString(QLatin1String(kManagerKey), "WebUpdate", "0");
  {
    // The scope ends this Rig before the key is removed, so the second Rig starts with nothing
    // stored.
    Rig r;
    QAction* item = r.w().action("AUTOCHECK");
    EXPECT_FALSE(item->isChecked());
    ChooseFromMenuBar(&r.w(), "HELPTOP", {"UPDATEMENU", "AUTOCHECK"});
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(r.s.prefs.AutoCheckUpdates);
  }
  // With the whole key tree gone, the fresh Rig shows the default, which is checked.
  registry::deleteKeyTree(QLatin1String(kManagerKey));
  Rig fresh;  // nothing stored: on
  EXPECT_TRUE(fresh.w().action("AUTOCHECK")->isChecked());
}

// A right-click on the Enabled box, "Disable" in its menu, Ctrl+S: the file differs
// from the one saved before only in that job's Enabled line.
TEST(UserActions, EnabledBoxStatusMenuIsSaved) {
  Rig r;
  // The first save gives the file exactly as the writer produces it, so the comparison after the
  // change ignores formatting and order.
  Keys("Ctrl+S")(r);
  ASSERT_EQ(r.lastBox(), "Settings Saved");
  QByteArray expected = readFile(r.path);
  const qsizetype second = expected.indexOf("[Second]");
  // The search runs backwards from the start of "[Second]", so it finds First's Enabled line and
  // skips Second's, which lies after that position.
  const qsizetype enabled = expected.lastIndexOf("Enabled=1", second);
  // This confirms the match lies inside First's section and not before its header.
  ASSERT_GT(enabled, expected.indexOf("[First]"));
  // 9 is the length of "Enabled=1", so only the digit changes.
  expected.replace(enabled, 9, "Enabled=0");

  auto* box = r.get<QCheckBox>("chkEnabled");
  // The handler runs while the menu is open and picks the Disabled entry by its object name.
  const Opened seen = OpenedBy([&] { QTest::mouseClick(box, Qt::RightButton); }, 3000,
                               [](QMenu*) { ChooseInPopup({"mnuRoziRoruDisabled"}); });
  EXPECT_EQ(seen.popup, "mnuRoziRoruStatus");
  EXPECT_EQ(box->checkState(), Qt::Unchecked);
  // Disabling the job also disables the job's options frame.
  EXPECT_FALSE(r.get("fraScannerOptions")->isEnabled());
  Keys("Ctrl+S")(r);
  // Byte equality shows the Disabled choice changed nothing else in the file.
  EXPECT_EQ(readFile(r.path), expected);

  // "Enable" switches it on again; a right-click alone never toggles the box.
  OpenedBy([&] { QTest::mouseClick(box, Qt::RightButton); }, 3000,
           [](QMenu*) { ChooseInPopup({"mnuRoziRoruEnabled"}); });
  EXPECT_EQ(r.job(0).Enabled, 1);
  EXPECT_TRUE(r.get("fraScannerOptions")->isEnabled());
  // No entry is chosen here; the open menu is left for the Rig's destructor to close, and Enabled
  // must stay 1.
  EXPECT_EQ(OpenedBy([&] { QTest::mouseClick(box, Qt::RightButton); }).popup, "mnuRoziRoruStatus");
  EXPECT_EQ(r.job(0).Enabled, 1);
}

// The RoziRoruner page's picture buttons, pressed, and the Shift-click on the reject
// directory: the menu or editor each opens.
TEST(UserActions, PagePicturesOpenTheirMenusAndEditors) {
  const struct {
    const char* picture;
    const char* popup;
    const char* modal;
  } cases[] = {{"picTrigger", "mnuTrigger", ""},    {"Picture1", "mnuScanDir", ""},
               {"picShowPopup2", "mnuCommand", ""}, {"picStabletimer", "mnuStableTimer", ""},
               {"picFilter", "", "frmRegExp"},      {"picReject", "", "frmRegExp"}};
  Rig r;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    // The menu or editor opens on the press; the release is sent after OpenedBy returns, so each
    // button gets a full click before the next case.
    const Opened seen =
        OpenedBy([&] { QTest::mousePress(r.get<QToolButton>(c.picture), Qt::LeftButton); });
    QTest::mouseRelease(r.get<QToolButton>(c.picture), Qt::LeftButton);
    EXPECT_EQ(seen.popup, c.popup);
    EXPECT_EQ(seen.modal, c.modal);
  }
  auto* dir = r.get<QLineEdit>("txtRejectMove");
  // A Shift-click on the reject-directory box opens the same command menu as its picture button.
  EXPECT_EQ(OpenedBy([&] { QTest::mouseClick(dir, Qt::LeftButton, Qt::ShiftModifier); }).popup,
            "mnuCommand");
  // Only 300 ms are waited, because here nothing is expected to open.
  EXPECT_TRUE(OpenedBy([&] { QTest::mouseClick(dir, Qt::LeftButton); }, 300).popup.isEmpty());
}

// Entries of the page's pop-up menus, chosen by mouse: what lands in the field and
// what opens.
TEST(UserActions, PopUpEntriesWriteTheirFieldOrOpenTheirPicker) {
  const struct {
    const char* picture;
    QStringList path;
    const char* field;
    const char* text;   // the field's text afterwards
    const char* modal;  // or the picker that opens
  } cases[] = {
      {"picTrigger", {"mnuTriggerStartup"}, "txtInterval", "*ON-STARTUP*", nullptr},
      {"picTrigger", {"mnuLC", "mnuLCdat_2"}, "txtInterval", "<LC3>", nullptr},
      {"picTrigger", {"mnuGC", "mnuGCdat_4"}, "txtInterval", "<GC5>", nullptr},
      {"picTrigger", {"mnuGV", "mnuGVdat_0"}, "txtInterval", "<GV1>", nullptr},
      {"picTrigger", {"mnuScheduledInterval"}, nullptr, nullptr, "frmInterval"},
      {"picTrigger", {"mnuScheduledRundays"}, nullptr, nullptr, "frmValidRunDays"},
      {"picTrigger", {"mnuTriggerScheduled", "mnuScheduledDate"}, nullptr, nullptr, "frmCalendar"},
      {"picTrigger", {"mnuTriggerScheduled", "mnuScheduledTime"}, nullptr, nullptr, "frmCalendar"},
      {"picTrigger",
       {"mnuTriggerScheduled", "mnuScheduledDateTime"},
       nullptr,
       nullptr,
       "frmCalendar"},
      {"Picture1", {"mnuGC", "mnuGCdata_0"}, "txtScanDirectory", "/in<GC1>", nullptr},
      {"Picture1", {"mnuDate2", "mnuCommandsDateYYYY2"}, "txtScanDirectory", "/in<yyyy>", nullptr},
      {"picShowPopup2",
       {"mnuVariablesFile", "mnuVariablesFileName"},
       "txtRejectMove",
       "/rej<FileName>",
       nullptr},
      {"picShowPopup2", {"mnuFS", "mnuFSname"}, "txtRejectMove", "/rej<RoziRorunerName>", nullptr},
      {"picStabletimer", {"mnuSTnoTimestamp"}, "txtStabletimer", "-1", nullptr},
      {"picStabletimer", {"mnuSTdefault"}, "txtStabletimer", "20", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.join(" > ").toStdString());
    Rig r;
    // Known starting texts make the result exact. Directory entries append, so "/in" becomes
    // "/in<GC1>". Trigger and stable-timer entries replace, so the "7" typed here becomes "-1" or
    // "20".
    r.get<QLineEdit>("txtScanDirectory")->setText("/in");
    r.get<QLineEdit>("txtRejectMove")->setText("/rej");
    r.get<QLineEdit>("txtStabletimer")->setText("7");
    auto* picture = r.get<QToolButton>(c.picture);
    QString picker;
    // Pop-ups are nested: the outer OpenedBy catches the picture's menu. Inside its handler, the
    // inner one watches for a picker while the entry is chosen. It waits 3 s when a picker is
    // expected and not at all otherwise.
    const Opened seen = OpenedBy(
        [&] { QTest::mousePress(picture, Qt::LeftButton); }, 3000,
        [&](QMenu*) {
          picker = OpenedBy([&] { ChooseInPopup(c.path); }, c.modal ? 3000 : 0, {}, false).modal;
        });
    QTest::mouseRelease(picture, Qt::LeftButton);
    // Picker rows check only the picker's name; the field is left as it was.
    if (c.modal) {
      EXPECT_EQ(picker, c.modal);
      continue;
    }
    EXPECT_EQ(r.get<QLineEdit>(c.field)->text(), c.text);
  }
}

namespace {

// The editor over job "First", shown as the page's button shows it.
struct EditorRig : Rig {
  ui::ScriptEditor* ed = nullptr;
  EditorRig() {
    press(get<QAbstractButton>("cmdCommands"));
    ed = &m->scriptEditor();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ed->isVisible(); }));
  }
  ~EditorRig() { ed->hide(); }
  QTreeWidget* tree() { return ed->scriptTree(); }
  // Command numbers count from one and are children of the tree's first top-level item, so
  // `lineOf(2)` is child 1, "Reschedule".
  QTreeWidgetItem* lineOf(int command) { return tree()->topLevelItem(0)->child(command - 1); }
  // Gives the centre of the line in viewport coordinates, which is only meaningful while the line
  // is on screen.
  QPoint at(QTreeWidgetItem* line) { return tree()->visualItemRect(line).center(); }
  void clickLine(int command) {
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, at(lineOf(command)));
  }
  bool tool(const char* key) {
    return ClickToolButton(ed->findChild<QToolBar*>("Toolbar"), QLatin1String(key));
  }
  QStringList names() {
    QStringList out;
    // Names are read from the model, not the tree, so the checks see what would be saved.
    for (const auto& c : s.current()->Commands) out << c.Name;
    return out;
  }
};

// This is the order of the Command lines in First's section of kConfig.
const QStringList kScript = {"Relocate", "Reschedule", "LoadConfig", "ErrorAction", "Comment"};

}  // namespace

// The editor's toolbar, each button clicked with command 2 selected.
TEST(UserActions, ScriptEditorToolbar) {
  const struct {
    const char* key;
    const char* modal;
    const char* box;
    QStringList names;  // the script afterwards (empty: unchanged)
  } cases[] = {
      {"up", nullptr, nullptr, {"Reschedule", "Relocate", "LoadConfig", "ErrorAction", "Comment"}},
      {"down",
       nullptr,
       nullptr,
       {"Relocate", "LoadConfig", "Reschedule", "ErrorAction", "Comment"}},
      {"comment",
       nullptr,
       nullptr,
       {"Relocate", "!Reschedule", "LoadConfig", "ErrorAction", "Comment"}},
      {"clear", nullptr, "Remove Command", {}},
      {"clearall", nullptr, "Clear Command Script", {}},
      {"save", nullptr, "Settings Saved", {}},
      {"locals", "frmLocalConstants", nullptr, {}},
      {"globals", "frmGlobalConstants", nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EditorRig r;
    r.clickLine(2);
    // The wait is 3 s only where a dialog must open, and 100 ms otherwise.
    const Opened seen = OpenedBy([&] { r.tool(c.key); }, c.modal ? 3000 : 100);
    if (c.modal) EXPECT_EQ(seen.modal, c.modal);
    if (c.box) EXPECT_EQ(r.lastBox(), c.box);
    EXPECT_EQ(r.names(), c.names.isEmpty() ? kScript : c.names);
    EXPECT_TRUE(r.ed->isVisible());  // the constants dialogs opened over the editor
  }
  EditorRig r;
  // Changed in the model only, so "Inbox" after "load" proves the file was reread.
  r.s.current()->Description = "unsaved";
  r.tool("load");
  EXPECT_EQ(r.s.current()->Description, "Inbox");
  r.tool("close");
  EXPECT_FALSE(r.ed->isVisible());
}

// "small" and "large" switch both trees' pictures and indentation (100 and 250
// twips), and the choice is what the preferences store.
TEST(UserActions, SmallAndLargeSwitchBothTrees) {
  EditorRig r;
  // 15 twips make a pixel at 96 dpi: 250 twips give 16.7, rounded to 17, and 100 twips give 6.7,
  // rounded to 7.
  r.tool("large");
  // Both the palette and the script tree must follow the one toolbar choice.
  for (QTreeWidget* t : {r.ed->palette(), r.tree()}) {
    SCOPED_TRACE(t->objectName().toStdString());
    EXPECT_EQ(t->iconSize(), QSize(32, 32));
    EXPECT_EQ(t->indentation(), 17);
  }
  EXPECT_TRUE(r.s.prefs.LargeScriptIcons);
  r.tool("small");
  for (QTreeWidget* t : {r.ed->palette(), r.tree()}) {
    SCOPED_TRACE(t->objectName().toStdString());
    EXPECT_EQ(t->iconSize(), QSize(16, 16));
    EXPECT_EQ(t->indentation(), 7);
  }
  EXPECT_FALSE(r.s.prefs.LargeScriptIcons);
}

// The four item buttons follow a click on a line, and go off when the focus leaves
// the script for another control of the editor.
TEST(UserActions, ItemButtonsGoOffWhenTheScriptLosesTheFocus) {
  EditorRig r;
  // Lists the enabled item buttons in a fixed order, so the result compares against one list.
  const auto on = [&] {
    QStringList out;
    for (const char* key : {"up", "down", "comment", "clear"})
      if (r.ed->button(key)->isEnabled()) out << key;
    return out;
  };
  // Focus only moves inside an active window, and the focus-loss check depends on that.
  r.ed->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(r.ed));
  r.clickLine(2);
  EXPECT_EQ(on(), (QStringList{"up", "down", "comment", "clear"}));
  // A click in the palette takes the focus from the script, so all four buttons must go off.
  QTest::mouseClick(r.ed->palette()->viewport(), Qt::LeftButton);
  EXPECT_TRUE(on().isEmpty());
  // The selection has not changed, so the buttons coming back shows they follow the click and
  // focus, not only selection changes.
  r.clickLine(2);  // the same line again
  EXPECT_EQ(on(), (QStringList{"up", "down", "comment", "clear"}));
}

// The script's context menu, opened by a right-click on a selected line, and each
// entry chosen by mouse.
TEST(UserActions, ScriptContextMenu) {
  const struct {
    const char* entry;
    const char* modal;
    const char* box;
    QStringList names;
  } cases[] = {
      {"Properties", "frmCommandReschedule", nullptr, {}},
      {"Toggle Comment",
       nullptr,
       nullptr,
       {"Relocate", "!Reschedule", "LoadConfig", "ErrorAction", "Comment"}},
      {"Delete", nullptr, "Remove Command", {}},
      {"Up", nullptr, nullptr, {"Reschedule", "Relocate", "LoadConfig", "ErrorAction", "Comment"}},
      {"Down",
       nullptr,
       nullptr,
       {"Relocate", "LoadConfig", "Reschedule", "ErrorAction", "Comment"}},
      {"Clear Script", nullptr, "Clear Command Script", {}},
  };
  // The context menu's actions are matched by caption; each matching action gets its caption as
  // its object name, because ChooseInPopup finds entries by object name.
  const auto choose = [](const QString& caption) {
    return [caption](QMenu* menu) {
      for (QAction* a : menu->actions())
        if (a->text() == caption) a->setObjectName(caption);
      ChooseInPopup({caption});
    };
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EditorRig r;
    r.clickLine(2);
    QString modal;
    const Opened seen = OpenedBy(
        [&] { QTest::mouseClick(r.tree()->viewport(), Qt::RightButton, {}, r.at(r.lineOf(2))); },
        3000,
        [&](QMenu* menu) {
          // As in the pop-up test, the inner OpenedBy catches a dialog opened by the chosen entry,
          // waiting only when one is expected.
          modal = OpenedBy([&] { choose(c.entry)(menu); }, c.modal ? 3000 : 0, {}, false).modal;
        });
    EXPECT_EQ(seen.popup, "mnuScript");
    if (c.modal) EXPECT_EQ(modal, c.modal);
    if (c.box) EXPECT_EQ(r.lastBox(), c.box);
    EXPECT_EQ(r.names(), c.names.isEmpty() ? kScript : c.names);
  }
  // Copy, then Paste before the selected line.
  EditorRig r;
  r.clickLine(2);
  OpenedBy([&] { QTest::mouseClick(r.tree()->viewport(), Qt::RightButton, {}, r.at(r.lineOf(2))); },
           3000, choose("Copy"));
  r.clickLine(1);
  OpenedBy([&] { QTest::mouseClick(r.tree()->viewport(), Qt::RightButton, {}, r.at(r.lineOf(1))); },
           3000, choose("Paste"));
  EXPECT_EQ(r.names(), (QStringList{"Reschedule", "Relocate", "Reschedule", "LoadConfig",
                                    "ErrorAction", "Comment"}));
}

// A palette module double-clicked is appended; a script line double-clicked opens its
// dialog.
TEST(UserActions, DoubleClicksInTheEditor) {
  EditorRig r;
  QTreeWidget* palette = r.ed->palette();
  // The palette node is found through the catalog's key for "EndDaemon", not by its label.
  // Scrolling it into view below gives it a valid rectangle for the double-click.
  QTreeWidgetItem* end =
      ui::FindNode(palette, PaletteKey(r.s.catalog, r.s.catalog.find("EndDaemon")));
  ASSERT_NE(end, nullptr);
  palette->scrollToItem(end);
  DoubleClick(palette->viewport(), palette->visualItemRect(end).center());
  // The new module goes after the last line.
  EXPECT_EQ(r.names(), kScript + QStringList{"EndDaemon"});
  const struct {
    int line;
    const char* modal;
  } lines[] = {{2, "frmCommandReschedule"},
               {3, "frmCommandLoadConfig"},
               {4, "frmCommandOnError"},
               {5, "frmCommandComment"}};
  for (const auto& l : lines) {
    SCOPED_TRACE(l.modal);
    EXPECT_EQ(OpenedBy([&] { DoubleClick(r.tree()->viewport(), r.at(r.lineOf(l.line))); }).modal,
              l.modal);
  }
}

// The picture buttons of the built-in commands' dialogs: a token picked from the menu
// they open lands in the dialog's box, and Ok stores it. Each dialog shows its
// command's picture.
TEST(UserActions, DialogPictureButtonsPutAPickedTokenInTheirBox) {
  const struct {
    int line;
    const char* picture;
    const char* box;
    const char* data1;  // parameter 1 afterwards
    int data;           // which parameter holds the box
  } cases[] = {{2, "picSelect", "txtInterval", "H,2<FileName>", 1},
               {3, "picShowPopup2", "txtConfigFile", "/etc/other.ini<FileName>", 1},
               {4, "picSelect", "txtDirectory", "<FileName>", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    EditorRig r;
    bool ran = false;
    // The handler runs while the dialog is open, so the whole dialog is driven inside it and
    // closed there before the double-click below returns.
    whenModal([&](QDialog* d) {
      ran = true;
      auto* picture = d->findChild<QToolButton*>(c.picture);
      ASSERT_NE(picture, nullptr);
      // The ErrorAction dialog gets optMove pressed first, before its directory box is used.
      if (c.line == 4) press(d->findChild<QRadioButton*>("optMove"));
      auto* box = d->findChild<QLineEdit*>(c.box);
      box->setCursorPosition(box->text().size());
      const Opened seen = OpenedBy([&] { QTest::mousePress(picture, Qt::LeftButton); }, 3000,
                                   [](QMenu*) {
                                     ChooseInPopup({"mnuVariablesFile", "mnuVariablesFileName"});
                                   });
      QTest::mouseRelease(picture, Qt::LeftButton);
      EXPECT_EQ(seen.popup, "mnuCommand");
      EXPECT_TRUE(box->text().endsWith("<FileName>")) << box->text().toStdString();
      if (auto* icon = d->findChild<QLabel*>("Picture1")) EXPECT_FALSE(icon->pixmap().isNull());
      press(d->findChild<QPushButton*>("cmdSave"));
      QTest::qWait(20);
      // Rejecting closes the dialog if the save left it open, so the double-click can return.
      if (d->isVisible()) d->reject();
    });
    DoubleClick(r.tree()->viewport(), r.at(r.lineOf(c.line)));
    EXPECT_TRUE(ran);
    // Checks the model, showing that Ok stored the box into the expected parameter of that
    // command.
    EXPECT_EQ(r.s.current()->Commands[c.line - 1].Data[c.data], c.data1);
  }
  // The comment dialog shows its picture too.
  EditorRig r;
  bool shown = false;
  whenModal([&](QDialog* d) {
    auto* icon = d->findChild<QLabel*>("Picture1");
    ASSERT_NE(icon, nullptr);
    shown = !icon->pixmap().isNull();
    d->reject();
  });
  DoubleClick(r.tree()->viewport(), r.at(r.lineOf(5)));
  EXPECT_TRUE(shown);
}

// The ordering dialog's toolbar, each button clicked with "Second" selected.
TEST(UserActions, OrganizeToolbar) {
  const struct {
    const char* key;
    QStringList order;
  } cases[] = {{"up", {"Second", "First"}},
               {"down", {"First", "Second"}},
               {"top", {"Second", "First"}},
               {"bottom", {"First", "Second"}},
               {"sort", {"First", "Second"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Rig r;
    QStringList order;
    whenModal([&](QDialog* d) {
      auto* list = d->findChild<QListWidget*>("lbList");
      // Row 1 is "Second", the order the jobs have in kConfig.
      list->setCurrentRow(1);
      ClickToolButton(d->findChild<QToolBar*>("tbToolbar"), QLatin1String(c.key));
      for (int i = 0; i < list->count(); ++i) order << list->item(i)->text();
      d->reject();
    });
    Side("expBar:OPTIONS:ORGANIZE")(r);
    // The order is filled inside the dialog's handler, so the check waits for it.
    QTest::qWaitFor([&] { return !order.isEmpty(); }, 3000);
    EXPECT_EQ(order, c.order);
  }
}

// A click on the splash picture keeps the splash up; without one it goes at its
// timer's tick. Once the plug-ins are loaded it shows its closing picture.
TEST(UserActions, SplashPicture) {
  const QString icons = makeDir("no icons");
  {
    // The splash is passed to LoadPlugins, and its startup picture is expected once loading has
    // finished.
    ui::StartupWindow splash("Version");
    splash.show();
    Catalog catalog;
    ui::ImageLists images;
    catalog.LoadPlugins(icons, images, &splash);
    EXPECT_FALSE(splash.findChild<QLabel*>("picStartup")->pixmap().isNull());
    // A zero-delay timer queues the click so it runs inside waitForUnload's event loop, while the
    // splash is waiting.
    QTimer::singleShot(
        0, [&] { QTest::mouseClick(splash.findChild<QLabel*>("picAbout"), Qt::LeftButton); });
    splash.waitForUnload();
    EXPECT_TRUE(splash.isVisible());
  }
  // The same wait with no click must end with the splash hidden.
  ui::StartupWindow splash("Version");
  splash.show();
  splash.waitForUnload();
  EXPECT_FALSE(splash.isVisible());
}

// Help > About, then a click on the about box's link to the maker's site.
Drive AboutBoxLink() {
  return [](Rig& r) {
    whenModal([](QDialog* d) {
      auto* link = d->findChild<QLabel*>("lblSupport");
      const QRect text = link->contentsRect();
      // Aims at the middle of the text when the label is centred, and 8 px in from the left
      // otherwise. For example, a 200 px wide contents rect starting at 0 gives x = 100 when
      // centred.
      const int x = text.left() + (link->alignment() & Qt::AlignHCenter ? text.width() / 2 : 8);
      QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(x, text.center().y()));
      d->reject();
    });
    // The handler is registered before the menu is chosen, so it is in place when the about box
    // opens.
    Menu("HELPTOP", {"ABOUT"})(r);
  };
}

// The commands that start the daemon, the service installer, the help and the web
// site, each driven as a user does: the program or address that was started.
TEST(UserActions, CommandsStartTheirProgramOrPage) {
  const QString scan = makeDir("scan");
  const auto help = [](Rig& r) {
    // The help row expects the opener run with the file URL of the session's HelpFile.
    return "xdg-open " + QUrl::fromLocalFile(r.s.HelpFile).toString();
  };
  const struct {
    const char* what;
    Drive drive;
    std::function<QString(Rig&)> started;
  } rows[] = {
      {"Options > Start Daemon", Menu("OPTIONS", {"STARTDAEMON"}), [](Rig&) { return "mvnd"; }},
      {"TB_DAEMON", Tool("TB_DAEMON"), [](Rig&) { return "mvnd"; }},
      {"side bar Start Daemon", Side("expBar:OPTIONS:DAEMON"), [](Rig&) { return "mvnd"; }},
      {"editor's daemon",
       [](Rig& r) {
         press(r.get<QAbstractButton>("cmdCommands"));
         ui::ScriptEditor& ed = r.m->scriptEditor();
         QTest::qWaitFor([&] { return ed.isVisible(); });
         ClickToolButton(ed.findChild<QToolBar*>("Toolbar"), "daemon");
         ed.hide();
       },
       [](Rig&) { return "mvnd"; }},
      {"Options > Start Service Installer", Menu("OPTIONS", {"STARTINSTALLER"}),
       [](Rig&) { return "svcwright"; }},
      {"Ctrl+M", Keys("Ctrl+M"), [](Rig&) { return "svcwright"; }},
      {"side bar Service Installer", Side("expBar:CONFIG:SERVICE"),
       [](Rig&) { return "svcwright"; }},
      {"global settings' service button", OnPrefs("cmdSetupService"),
       [](Rig&) { return "svcwright"; }},
      {"Help > Help", Menu("HELPTOP", {"HELP"}), help},
      {"side bar Help", Side("expBar:OPTIONS:HELP"), help},
      {"side bar website", Side("expBar:OPTIONS:WEB"),
       [](Rig&) { return "xdg-open https://orvendel.example/"; }},
      {"the about box's link",
       AboutBoxLink(),
       [](Rig&) { return "xdg-open https://orvendel.example/"; }},
      {"Shift-press on the scan directory's button",
       [scan](Rig& r) {
         r.get<QLineEdit>("txtScanDirectory")->setText(scan);
         auto* button = r.get<QPushButton>("cmdInput");
         QTest::mousePress(button, Qt::LeftButton, Qt::ShiftModifier);
         QTest::mouseRelease(button, Qt::LeftButton, Qt::ShiftModifier);
       },
       [scan](Rig&) { return "xdg-open " + QUrl::fromLocalFile(scan).toString(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const StartRecorder starts;
    Rig r;
    // The session starts programs from the recorder's folder, so each start is recorded instead of
    // run. Every row expects exactly one recorded line.
    r.s.ProgramFolder = starts.folder;
    row.drive(r);
    // Worked out after the drive, because the help row reads the session's HelpFile.
    const QString expected = row.started(r);
    EXPECT_TRUE(QTest::qWaitFor([&] { return starts.lines() == QStringList{expected}; }, 5000))
        << starts.lines().join(" | ").toStdString();
    // Only the service-installer rows must also minimise the main window.
    if (expected == "svcwright") EXPECT_TRUE(r.w().isMinimized());
  }
}

// Without a web browser set up (or without the desktop's opener), Help, the web site
// and the about box's link each say in a box what could not be opened, and why.
TEST(UserActions, WithoutABrowserTheHelpAndTheWebSiteSaySo) {
  const QString help = QStringLiteral("/help/index.html");
  const struct {
    const char* what;
    // The flag picks the second failure: a browser is named, but the opener itself cannot be
    // found.
    bool browserSetUp;  // xdg-settings names one, but there is no xdg-open
    Drive drive;
    QString named;
  } rows[] = {
      {"Help > Help", false, Menu("HELPTOP", {"HELP"}), help},
      {"side bar Help", false, Side("expBar:OPTIONS:HELP"), help},
      {"side bar website", false, Side("expBar:OPTIONS:WEB"), "[https://orvendel.example/]"},
      {"the about box's link", false,
       AboutBoxLink(),
       "[https://orvendel.example/]"},
      {"side bar website, no opener", true, Side("expBar:OPTIONS:WEB"), "xdg-open could not be started"},
  };
  const QByteArray path = qgetenv("PATH");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Each flag value gets its own folder, "no-browser-0" or "no-browser-1". PATH is pointed at
    // that folder alone, so only the scripts put there are found.
    const QString desktop = makeDir(QStringLiteral("no-browser-%1").arg(row.browserSetUp));
    if (row.browserSetUp) StartRecorder::script(desktop, "xdg-settings", "echo browser.desktop");
    qputenv("PATH", desktop.toLocal8Bit());
    {
      Rig r;
      row.drive(r);
      EXPECT_TRUE(QTest::qWaitFor([&] { return r.lastBox() == "Cannot Open"; }, 5000));
      // The check guards `last()` when the box never arrived.
      if (!r.boxes->entries.isEmpty()) {
        EXPECT_TRUE(r.boxes->entries.last().text.contains(row.named)) << r.boxes->entries.last().text.toStdString();
        EXPECT_TRUE(r.boxes->entries.last().text.contains(row.browserSetUp ? "could not be started"
                                                                          : "no web browser is set up"));
      }
    }
    // PATH is restored after each row's Rig is gone, so later tests run with the real search path.
    qputenv("PATH", path);
  }
}

// The folder buttons: each opens the folder chooser under its title; the folder typed
// into the chooser lands in the button's box and, through it, in the record.
TEST(UserActions, FolderButtonsPutTheChosenFolderInTheirBox) {
  const QString chosen = makeDir("chosen");
  // The chooser, answered by typing the folder and Enter; its title noted.
  const auto answer = [&chosen](QString& title) {
    return [&chosen, &title](QDialog* d) {
      title = d->windowTitle();
      auto* name = d->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->setText(chosen);
      QTest::keyClick(name, Qt::Key_Return);
    };
  };
  const struct {
    const char* what;
    Drive drive;
    const char* title;
    std::function<QString(Rig&)> result;
  } cases[] = {
      {"cmdInput",
       [](Rig& r) {
         auto* button = r.get<QPushButton>("cmdInput");
         // Press and release are sent without Shift; with Shift, the same button started the
         // opener in the earlier test.
         QTest::mousePress(button, Qt::LeftButton);
         QTest::mouseRelease(button, Qt::LeftButton);
         QTest::qWait(50);
       },
       "Select Input Directory:",
       [](Rig& r) {
         // Both the page's box and the job's record must hold the chosen folder.
         EXPECT_EQ(r.job(0).ScanDirectory, r.get<QLineEdit>("txtScanDirectory")->text());
         return r.job(0).ScanDirectory;
       }},
      {"cmdBrowseRejectMove", Click("cmdBrowseRejectMove"), "Select Move-Rejected Directory:",
       [](Rig& r) {
         EXPECT_EQ(r.job(0).MoveRejectedDirectory, r.get<QLineEdit>("txtRejectMove")->text());
         return r.job(0).MoveRejectedDirectory;
       }},
      {"cmdBrowseLogdir",
       [](Rig& r) {
         // Logging is ticked on the preferences page before the log folder's browse button is
         // pressed.
         OnPrefs("chkEnableLogging")(r);
         Click("cmdBrowseLogdir")(r);
       },
       "Browse Log Directory",
       [](Rig& r) {
         EXPECT_EQ(r.s.model.Globals.LogDirectory, r.get<QLineEdit>("txtLogdir")->text());
         return r.s.model.Globals.LogDirectory;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    QString title;
    whenModal(answer(title));
    c.drive(r);
    // The wait ends once the chooser's handler has recorded a title.
    QTest::qWaitFor([&] { return !title.isEmpty(); }, 3000);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(c.result(r), chosen);
  }
  // The constants dialogs' buttons, the chooser over the dialog.
  for (const auto& [opener, dialog] : {std::pair{"cmdParameters", "frmLocalConstants"},
                                       std::pair{"cmdSetGlobalConstants", "frmGlobalConstants"}}) {
    SCOPED_TRACE(dialog);
    Rig r;
    // The global constants button is on the preferences page, so that page is shown first.
    if (QLatin1String(opener) == "cmdSetGlobalConstants")
      press(r.get<QAbstractButton>("expBar:CONFIG:PREFS"));
    QString title, seen;
    whenModal([&](QDialog* d) {
      EXPECT_EQ(d->objectName(), dialog);
      // The chooser's handler is registered from inside the constants dialog's handler, just
      // before the browse button is pressed, so it catches the chooser opened over the dialog.
      whenModal(answer(title));
      press(d->findChild<QPushButton*>("cmdBrowseConstant_0"));
      QTest::qWait(20);
      // The box is read while the dialog is still open, before reject closes it.
      seen = d->findChild<QLineEdit*>("txtConstant_0")->text();
      d->reject();
    });
    Click(opener)(r);
    QTest::qWaitFor([&] { return !seen.isEmpty(); }, 3000);
    EXPECT_EQ(title, "Select Directory:");
    EXPECT_EQ(seen, chosen);
  }
}
