// End to end under Xvfb, the real MervaneZuri driven by keys and the mouse: a filter
// the field's check refuses, left through the side bar, is not what Ctrl+S saves, and
// the real mvnd then takes the job's files; left through the close box, nothing is
// written and the program ends cleanly.
#include <gtest/gtest.h>

#include <QFile>

#include "closebox.h"
#include "endtoend.h"
#include "managerrig.h"
#include "manager/filecommands.h"
#include "realwindow.h"
#include "testenv.h"

using namespace mvnz;
using namespace mvnz::manager;
using namespace mvnz::test;

namespace {

// The job "Mover" with the filter "." beside the reject filter "rx".
QByteArray FilterBesideReject(const QString& in, const QString& done, const QString& logs) {
  QByteArray bytes = Canonical(in, done, logs, ".");
  bytes.replace("RejectFilter=\r\n", "RejectFilter=rx\r\n");
  return bytes;
}

// Starts the real program on the default file and types "rx" into its filter, reached
// by Tab as the program built here reaches it; the main window's id, or "".
QString TypedIntoTheFilter(const TestDisplay& display, QProcess& manager) {
  const int tabs = TabsToFields(DefaultConfigPath(), {"txtFilter"}).value(0);
  EXPECT_LT(tabs, 200) << "the filter is not reached by Tab";
  const QString window = StartManagerWindow(manager, display);
  if (window.isEmpty()) return {};
  EXPECT_TRUE(display.keys(window, QStringList(tabs, QStringLiteral("Tab"))));
  EXPECT_TRUE(display.type(window, "rx"));  // Tab selected the whole text
  return window;
}

}  // namespace

TEST(RefusedFieldEndToEnd, AFilterLeftThroughTheSideBarIsNotWhatCtrlSSaves) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  const QString in = makeDir("in"), done = makeDir("done"), logs = makeDir("logs");
  ASSERT_NO_FATAL_FAILURE(PutFile(DefaultConfigPath(), FilterBesideReject(in, done, logs)));
  activation::setPluginFolder(QStringLiteral(MVNZ_BIN_DIR) + "/Plugins");

  QProcess manager;
  const QString window = TypedIntoTheFilter(display, manager);
  ASSERT_FALSE(window.isEmpty());
  Twin twin(DefaultConfigPath());
  ASSERT_NO_FATAL_FAILURE(SizeLike(display, window, &twin.m->window()));
  ASSERT_TRUE(ClickLike(display, window, twin.m->window().findChild<QWidget*>("expBar:CONFIG:PREFS")));
  const QString refused = display.waitForWindow("ERROR");
  ASSERT_FALSE(refused.isEmpty()) << "leaving the filter by the side bar ran no check";
  ASSERT_TRUE(display.keys(refused, {"Return"}));
  ASSERT_TRUE(WaitGone(display, "ERROR"));
  // Back in the emptied filter: Ctrl+S leaves it as Tab would ("." for an empty
  // filter, said in its box), then saves.
  ASSERT_TRUE(display.keys(window, {"ctrl+s"}));
  const QString empty = display.waitForWindow("Empty Filter");
  ASSERT_FALSE(empty.isEmpty());
  ASSERT_TRUE(display.keys(empty, {"Return"}));
  ASSERT_NO_FATAL_FAILURE(AcknowledgeSaved(display, manager));
  ASSERT_NO_FATAL_FAILURE(QuitManager(display, window, manager));
  EXPECT_EQ(readFile(DefaultConfigPath()), FilterBesideReject(in, done, logs));

  ASSERT_NO_FATAL_FAILURE(PutFile(in + "/order.txt", "order"));
  RunDaemonUntil([&] { return QFile::exists(done + "/order.txt"); });
  EXPECT_EQ(readFile(done + "/order.txt"), "order");
}

TEST(RefusedFieldEndToEnd, TheCloseBoxOverARefusedFilterWritesNothingAndEndsCleanly) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  const QByteArray before = FilterBesideReject("/srv/in", "/srv/done", "/srv/logs");
  ASSERT_NO_FATAL_FAILURE(PutFile(DefaultConfigPath(), before));
  QProcess manager;
  const QString window = TypedIntoTheFilter(display, manager);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(PressCloseBox(display, window));
  ASSERT_TRUE(manager.waitForFinished(30000)) << "closing did not end the program";
  EXPECT_EQ(manager.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(manager.exitCode(), 0);
  EXPECT_EQ(readFile(DefaultConfigPath()), before);
}
