// The real mvnd chooses its run mode's windows: modes 1 and 2 show windows where a
// display exists (here the offscreen platform, which has no notification area);
// mode 4 and runs without a display stay headless.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "../mvnd_process.h"
#include "testenv.h"

using namespace mvnz;
using namespace mvnz::mvnd::test;

namespace {

QStringList ModeConfig(int mode) {
  QStringList config = StatusConfig(true);
  config.replace(config.indexOf("AutoStartState=4"), QString("AutoStartState=%1").arg(mode));
  return config;
}

const QString kNoTray = "WARNING: no notification area on this desktop, the icon is not shown";

}  // namespace

TEST(MvndWindows, ModeOneShowsWindowsWhereADisplayExists) {
  {
    MvndProcess mvnd(ModeConfig(1));
    ASSERT_TRUE(mvnd.Started());
    ASSERT_TRUE(WaitForLine("Processing Started")) << SystemLog().join('\n').toStdString();
    const QStringList log = SystemLog();
    EXPECT_TRUE(log.contains("AutoStarting - Normal"));
    EXPECT_TRUE(log.contains(kNoTray));  // the windowed layer runs, on a null tray
    EXPECT_TRUE(mvnd.Curl("/ping-daemon").contains("running"));
  }
  EXPECT_TRUE(SystemLog().contains("Daemon is shutting down..."));
}

TEST(MvndWindows, ModeTwoRunsWithTheTray) {
  MvndProcess mvnd(ModeConfig(2));
  ASSERT_TRUE(mvnd.Started());
  ASSERT_TRUE(WaitForLine("Processing Started"));
  const QStringList log = SystemLog();
  EXPECT_TRUE(log.contains("AutoStarting - SystemTray"));
  EXPECT_TRUE(log.contains(kNoTray));
  EXPECT_FALSE(log.join('\n').contains("no window available"));
}

TEST(MvndWindows, ModeFourStaysHeadless) {
  MvndProcess mvnd(ModeConfig(4));
  ASSERT_TRUE(mvnd.Started());
  ASSERT_TRUE(WaitForLine("Processing Started"));
  EXPECT_FALSE(SystemLog().contains(kNoTray));
}

// No display: none named, or only names a closed session left behind (no server
// answers to them), where the windows would end the daemon in Qt's abort.
TEST(MvndWindows, WithoutADisplayModeOneRunsHidden) {
  int gone = 4000 + int(QCoreApplication::applicationPid() % 1000);
  while (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(gone))) ++gone;
  const struct {
    const char* name;
    QByteArray display, wayland;
  } cases[] = {{"none named", {}, {}},
               {"gone", ":" + QByteArray::number(gone), "gone-wayland-0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(SystemLogPath());
    qunsetenv("QT_QPA_PLATFORM");
    qputenv("DISPLAY", c.display);
    qputenv("WAYLAND_DISPLAY", c.wayland);
    MvndProcess mvnd(ModeConfig(1));
    ASSERT_TRUE(mvnd.Started());
    ASSERT_TRUE(WaitForLine("Processing Started"));
    const QStringList log = SystemLog();
    EXPECT_TRUE(log.contains("WARNING: no window available for run mode 1, running hidden"));
    EXPECT_FALSE(log.contains(kNoTray));
  }
}
