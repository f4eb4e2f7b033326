// The window frame offscreen: the Options and Help menus, the toolbar and the side
// bar with their keys, the commands with and without a selection, the side-bar
// states kept in the user settings, and the menu shortcuts winning over a focused
// text field.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "fixture.h"
#include "manager/services.h"
#include "manager/session.h"
#include "manager/ui/mainwindow.h"
#include "platform/prompts.h"
#include "platform/usersettings.h"

using namespace mvnz;
using namespace mvnz::manager;

namespace {

// Collects the object names of the widget's actions in their order, separators included, since a
// separator is an action too. Menus and toolbars both expose their items this way.
QStringList Keys(const QWidget* bar) {
  QStringList keys;
  for (QAction* a : bar->actions()) keys << a->objectName();
  return keys;
}

// Builds a main window on a session holding one enabled RoziRoruner, "Job". Four commands are
// replaced by recorders that append their key to ran, so a test sees exactly which commands ran.
struct Rig {
  Session s;
  std::unique_ptr<ui::MainWindow> w;
  QStringList ran;
  Rig() {
    w = std::make_unique<ui::MainWindow>(s);
    jobfile::JobFile f;
    jobfile::RoziRoruner r;
    r.Name = "Job";
    r.Enabled = 1;
    f.RoziRoruners << r;
    s.parentIndex << kNoParent;
    s.replaceModel(f);
    // k points at a string literal that lives for the whole program, so capturing the pointer
    // stays valid after the loop.
    for (const char* k : {"SAVEAS", "SAVE2DEFAULT", "DELETEALL", "SAVE"})
      w->setCommand(QLatin1String(k), [this, k] { ran << QLatin1String(k); });
  }
};

}  // namespace

TEST(WindowFrame, MenusToolbarAndSideBarCarryTheirKeys) {
  Rig r;
  // The expected lists fix both the order and the separators' names, so moving or renaming any
  // item fails the test.
  EXPECT_EQ(Keys(r.w->findChild<QMenu*>("OPTIONSMENU")),
            (QStringList{"STARTDAEMON", "STARTINSTALLER", "OPTIONS:INSTALLER:SEPARATOR", "ORGANIZE",
                         "OPTIONS:ORGANIZE:SEPARATOR", "DELETEALL", "OPTIONS:DELETEALL:SEPARATOR", "TESTRE"}));
  EXPECT_EQ(Keys(r.w->findChild<QMenu*>("HELPMENU")),
            (QStringList{"WEBUPDATE", "HELP:WEBUPDATE:SEPARATOR", "HELP", "HELP:HELP:SEPARATOR", "ABOUT"}));
  EXPECT_EQ(Keys(r.w->findChild<QMenu*>("UPDATEMENU")), (QStringList{"UPDATENOW", "AUTOCHECK"}));
  EXPECT_EQ(Keys(r.w->findChild<QToolBar*>("TOOLBAR")),
            (QStringList{"TOOLBAR:SEPARATOR", "TB_SAVE", "TB_SAVE2DEFAULT", "TOOLBAR:SAVE:SEPARATOR", "TB_OPEN",
                         "TB_RELOAD", "TOOLBAR:RELOAD:SEPARATOR", "TB_SCRIPT", "TOOLBAR:SCRIPT:SEPARATOR",
                         "TB_DAEMON"}));
  const struct {
    const char* key;
    QKeySequence shortcut;
  } shortcuts[] = {{"STARTINSTALLER", QKeySequence("Ctrl+M")}, {"ORGANIZE", QKeySequence("Ctrl+G")},
                   {"DELETEALL", QKeySequence("Ctrl+D")},      {"TESTRE", QKeySequence("Ctrl+N")},
                   {"ABOUT", QKeySequence("Ctrl+I")}};
  // Streaming s.key names the failing entry in the message.
  for (const auto& s : shortcuts) EXPECT_EQ(r.w->action(s.key)->shortcut(), s.shortcut) << s.key;
  EXPECT_TRUE(r.w->action("AUTOCHECK")->isCheckable());
  for (const char* link : {"expBar:CONFIG:ROZIRORUNER", "expBar:CONFIG:SERVICE", "expBar:OPTIONS:DAEMON",
                           "expBar:OPTIONS:WEB"})
    EXPECT_NE(r.w->findChild<QToolButton*>(link), nullptr) << link;
}

TEST(WindowFrame, SideBarSwitchesPagesAndKeepsGroupStates) {
  {
    Rig r;
    // Each dispatch key must switch the stacked widget to its own page.
    r.w->dispatchSideBar("PREFS");
    EXPECT_EQ(r.w->pages()->currentWidget(), r.w->preferencesPage());
    r.w->dispatchSideBar("ROZIRORUNER");
    EXPECT_EQ(r.w->pages()->currentWidget(), r.w->roziRorunerPage());
    // A first run shows both groups open.
    EXPECT_TRUE(r.w->findChild<QToolButton*>("expBar:CONFIG")->isChecked());
    EXPECT_TRUE(r.w->findChild<QToolButton*>("expBar:OPTIONS")->isChecked());
    r.w->findChild<QToolButton*>("expBar:OPTIONS")->click();
    // The window is destroyed at the end of this block, before the settings file is read and a
    // second window is built from it.
    r.w->saveSideBarStates();
  }
  // The stored "0" for Config/State2 is what the collapsed OPTIONS group leaves. The new Rig must
  // restore OPTIONS collapsed while CONFIG stays open.
  EXPECT_EQ(QSettings(usersettings::file(), QSettings::IniFormat).value("Config/State2").toString(), "0");
  Rig again;
  EXPECT_TRUE(again.w->findChild<QToolButton*>("expBar:CONFIG")->isChecked());
  EXPECT_FALSE(again.w->findChild<QToolButton*>("expBar:OPTIONS")->isChecked());
}

// The CONFIG group's title is drawn highlighted (the selection colour behind bold text),
// open or collapsed; the OPTIONS group's is not.
TEST(WindowFrame, OnlyTheConfigurationGroupIsDrawnHighlighted) {
  Rig r;
  r.w->show();
  const QColor mark = r.w->palette().color(QPalette::Highlight);
  // Grabs the title button's own drawing and samples a pixel 3 in from its right edge at
  // mid-height. A title counts as highlighted only when that pixel has the palette's Highlight
  // colour and its font is bold.
  const auto drawnHighlighted = [&](const char* group) {
    auto* title = r.w->findChild<QToolButton*>(group);
    const QImage drawn = title->grab().toImage();
    const QPoint inside(drawn.width() - 3, drawn.height() / 2);  // right of the caption
    return drawn.pixelColor(inside) == mark && title->font().bold();
  };
  // Pass 0 sees both groups open, as on a first run. The clicks at the end of pass 0 collapse both
  // groups for pass 1.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "open" : "collapsed");
    EXPECT_TRUE(drawnHighlighted("expBar:CONFIG"));
    EXPECT_FALSE(drawnHighlighted("expBar:OPTIONS"));
    QTest::mouseClick(r.w->findChild<QToolButton*>("expBar:CONFIG"), Qt::LeftButton);
    QTest::mouseClick(r.w->findChild<QToolButton*>("expBar:OPTIONS"), Qt::LeftButton);
  }
}

// Collapsing a group of the side bar (by a click on its title) keeps the bar's width:
// the page beside it stays where it was.
TEST(WindowFrame, CollapsingAGroupKeepsTheSideBarsWidth) {
  Rig r;
  r.w->dispatchSideBar("PREFS");
  r.w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(r.w.get()));
  // Posted events are delivered and then processed, so layout changes triggered by a click are
  // applied before anything is measured.
  const auto settle = [] {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  };
  QWidget* bar = r.w->findChild<QWidget*>("expBar");
  for (const char* group : {"expBar:CONFIG", "expBar:OPTIONS"}) {
    auto* title = r.w->findChild<QToolButton*>(group);
    // Any group left collapsed is opened first, so the measured start is both groups open.
    if (!title->isChecked()) QTest::mouseClick(title, Qt::LeftButton);
  }
  settle();
  const int width = bar->width();
  const QPoint page = r.w->pages()->mapTo(r.w.get(), QPoint());
  // The sequence collapses OPTIONS, then CONFIG, then reopens OPTIONS, covering one group
  // collapsed, both collapsed and only the other collapsed.
  for (const char* group : {"expBar:OPTIONS", "expBar:CONFIG", "expBar:OPTIONS"}) {
    SCOPED_TRACE(group);
    QTest::mouseClick(r.w->findChild<QToolButton*>(group), Qt::LeftButton);
    settle();
    EXPECT_EQ(bar->width(), width);
    EXPECT_EQ(r.w->pages()->mapTo(r.w.get(), QPoint()), page);
  }
}

TEST(WindowFrame, MenuShortcutsWinInAFocusedTextField) {
  const struct {
    QKeySequence keys;
    const char* command;
  } cases[] = {{QKeySequence("Ctrl+A"), "SAVEAS"}, {QKeySequence("Ctrl+W"), "SAVE2DEFAULT"},
               {QKeySequence("Ctrl+D"), "DELETEALL"}, {QKeySequence("Ctrl+S"), "SAVE"}};
  for (const auto& c : cases) {
    // A fresh Rig for each case keeps ran holding only that case's command. The window must be
    // active for its shortcuts to receive keys.
    Rig r;
    r.w->show();
    r.w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(r.w.get()));
    auto* box = r.w->findChild<QLineEdit*>("txtDescription");
    box->setText("typed");
    box->setFocus();
    QTest::keySequence(box, c.keys);
    QCoreApplication::processEvents();
    // Only the expected command ran and the field's text is unchanged, which shows the window's
    // shortcut took the key instead of the focused field.
    EXPECT_EQ(r.ran, QStringList{c.command}) << c.command;
    EXPECT_EQ(box->text(), "typed");
  }
}
