// The framework's own pieces, linked straight into the test: log lines to the daemon,
// the time text, the variables pop-up menu, the folder levels and Val.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "pluginfixture.h"
#include "plugins/framework.h"
#include "plugins/popup.h"
#include "testenv.h"

using namespace mvnz;
using namespace mvnz::plugin;
using test::sentLines;

TEST(Framework, LogToDaemonSendsTheMessageUnchanged) {
  // Sent before the recording log is installed; the size check below expects only the later line,
  // so this one must leave nothing in the record.
  LogToDaemon("before any daemon", 0);  // dropped silently
  test::installRecordingLog();
  // The CR LF pair passes through intact: one recorded line whose text equals the input, not two
  // split lines.
  LogToDaemon("line one\r\nline two", 2);
  ASSERT_EQ(sentLines().size(), 1u);
  EXPECT_EQ(sentLines()[0].level, 2);
  EXPECT_EQ(sentLines()[0].text, "line one\r\nline two");
  // Day and month take two digits, the month is abbreviated, and a dot comes before the seconds: 5
  // March 2024 at 07:08:09 gives "05-Mar-2024 07:08.09".
  EXPECT_EQ(PluginTimeText(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))), "05-Mar-2024 07:08.09");
  EXPECT_EQ(PluginTimeText(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 0))),
            "31-Dec-2023 23:59.00");
}

TEST(Framework, LogHelpersFollowAutoLogAndSetTheErrorFlag) {
  test::installRecordingLog();
  // A default ModuleState has the error flag clear and autoLog off, which the next steps rely on.
  State() = ModuleState{};
  LogProgress("hidden");
  LogWarning("WARNING_X: w");
  // A warning leaves the error flag clear; only LogError sets it.
  EXPECT_FALSE(State().error);
  LogError("ERROR_X: e");
  EXPECT_TRUE(State().error);
  State().autoLog = true;
  LogProgress("shown");
  // Warning (level 1), error (level 2) and the progress line sent after autoLog was turned on;
  // "hidden" was never sent.
  ASSERT_EQ(sentLines().size(), 3u);
  EXPECT_EQ(sentLines()[0].level, 1);
  EXPECT_EQ(sentLines()[1].level, 2);
  EXPECT_EQ(sentLines()[2].text, "shown");
}

TEST(Framework, PopupConstantsCaptionsAndTokens) {
  PopupMenu& menu = PopUp();
  QStringList values(16, QString());
  values[3] = "/srv/in";
  // Constants are numbered 1 to 15 and the list has 16 slots, so values[n] is constant n and
  // values[3] is LC3.
  for (int n = 1; n <= 15; ++n) menu.setLocalConstant(n, values[n]);
  for (int n = 1; n <= 15; ++n) menu.setGlobalConstant(n, "g" + QString::number(n));
  // find takes a zero-based index: index 2 is LC3. An empty constant still leaves a space after
  // the token, as LC5 shows.
  EXPECT_EQ(menu.find("mnuLocalsConstantsLC", 2)->caption, "<LC3> /srv/in");
  EXPECT_EQ(menu.find("mnuLocalsConstantsLC", 4)->caption, "<LC5> ");
  EXPECT_EQ(menu.find("mnuGlobalsConstantsGC", 14)->caption, "<GC15> g15");
  // Global variables show the bare token, with no value after it.
  EXPECT_EQ(menu.find("mnuGlobalsConstantsGV", 0)->caption, "<GV1>");
  EXPECT_EQ(menu.find("mnuCommandsDateMM")->token, "<date_mm>");
  EXPECT_EQ(menu.find("mnuFSdesc")->token, "<RoziRorunerDescription>");

  // The token comes from the index even when the caption shows a value, and lands
  // at the caret of the box that opened the menu.
  menu.setLocalConstant(5, "/data/out");
  QLineEdit box;
  box.setText("ab");
  // The caret sits between "a" and "b", so the inserted token lands there.
  box.setCursorPosition(1);
  menu.popup(&box, QPoint(10, 10));
  QAction* item = menu.action("mnuLocalsConstantsLC", 4);
  ASSERT_NE(item, nullptr);
  // The caption carries the value, but trigger inserts only the token, giving "a<LC5>b".
  EXPECT_EQ(item->text(), "<LC5> /data/out");
  item->trigger();
  EXPECT_EQ(box.text(), "a<LC5>b");
  menu.menu()->close();

  // Top level order, separators included.
  QStringList top;
  // The top-level entries in menu order, with the separators mnuParamBreak1 and mnuParamBreak2
  // among them.
  for (const auto& m : menu.structure()) top << m.objectName;
  EXPECT_EQ(top, QStringList({"mnuVariablesFile", "mnuDirectory", "mnuFileInfo", "mnuParamBreak1",
                              "mnuLocals", "mnuGlobals", "mnuParamBreak2", "mnuCommandsDate",
                              "mnuCommandsTime", "mnuFS"}));
  // After unloading, PopUp() yields a menu without the earlier constants, so LC3's caption is the
  // bare token.
  UnloadPopUp();
  EXPECT_FALSE(PopUpLoaded());
  EXPECT_EQ(PopUp().find("mnuLocalsConstantsLC", 2)->caption, "<LC3>");
}

// A plug-in's menu shows values as text too: "A&B" gives no mnemonic (B pressed in the
// open Constants submenu types nothing), a tab shows as its symbol.
TEST(Framework, PopupShowsConstantValuesAsText) {
  PopupMenu& menu = PopUp();
  // In a QMenu an ampersand would normally make B a mnemonic; the test presses B and expects
  // nothing typed.
  menu.setLocalConstant(1, "A&B");
  menu.setLocalConstant(2, "x\ty");
  QLineEdit box;
  box.show();
  menu.popup(&box, QPoint(10, 10));
  QMenu* top = menu.menu();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
  QMenu* locals = top->findChild<QMenu*>("mnuLocals");
  QMenu* constants = top->findChild<QMenu*>("mnuLocalsConstants");
  // Right arrow opens the active item's submenu; each wait lets a submenu show before the next key
  // goes to it.
  top->setActiveAction(locals->menuAction());
  QTest::keyClick(top, Qt::Key_Right);
  ASSERT_TRUE(QTest::qWaitFor([&] { return locals->isVisible(); }));
  QTest::keyClick(locals, Qt::Key_Right);
  ASSERT_TRUE(QTest::qWaitFor([&] { return constants->isVisible(); }));
  QTest::keyClick(constants, Qt::Key_B);
  // Gives a mnemonic-triggered action time to insert text before the box is checked.
  QTest::qWait(20);
  EXPECT_EQ(box.text(), "");
  EXPECT_EQ(menu.action("mnuLocalsConstantsLC", 0)->iconText(), "<LC1> A&B");
  // The tab is shown as U+2192, the right arrow.
  EXPECT_EQ(menu.action("mnuLocalsConstantsLC", 1)->iconText(), QString::fromUtf8("<LC2> x\u2192y"));
  top->close();
  UnloadPopUp();
}

TEST(Framework, CreateFolderLevelsTestsEachLevel) {
  const QString root = test::makeDir("levels");
  struct Case {
    QString path;
    QStringList created;
  } cases[] = {
      {root + "/a/b/c", {root + "/a", root + "/a/b", root + "/a/b/c"}},
      {root + "/a/b/c", {}},  // all there
      {root + "/a/x/", {root + "/a/x/"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    QStringList made;
    QString why;
    // The callback gets each level created, outermost first; existing levels are skipped, so the
    // repeated path reports none and an empty path succeeds with none.
    EXPECT_TRUE(CreateFolderLevels(
        c.path, [&](const QString& l) { made << l; }, &why));
    EXPECT_EQ(made, c.created) << c.path.toStdString();
  }
  test::writeFile(root + "/file", "x");
  QString why;
  // A level that is a regular file cannot hold a folder: the call fails and explains why.
  EXPECT_FALSE(CreateFolderLevels(root + "/file/sub", {}, &why));
  EXPECT_FALSE(why.isEmpty());
}

TEST(Framework, ValTakesTheLeadingNumber) {
  struct Case {
    const char* text;
    double value;
    bool number;
  } cases[] = {{"7", 7, true},    {" 12abc", 12, true}, {"2.7", 2.7, true},
               {"-3", -3, true},  {"1 0", 10, true},    {"", 0, false},
               {"abc", 0, false}, {"<LV1>", 0, false},  {".5", 0.5, true}};
  for (const auto& c : cases) {
    // has starts at the opposite of the expected result, so the check proves Val writes it in
    // every case.
    bool has = !c.number;
    // Leading spaces are skipped, an inner space is ignored ("1 0" gives 10) and trailing text is
    // dropped ("12abc" gives 12); no leading number gives 0.
    EXPECT_DOUBLE_EQ(Val(c.text, &has), c.value) << c.text;
    EXPECT_EQ(has, c.number) << c.text;
  }
}
