// The real mvnd on an X display with a window manager and, where a case asks for one,
// a notification-area host: every ending from inside the tray menu and the dialogs
// opened from it, the icon that docks once an area comes, the main window that stays
// reachable while there is none, and the window settings read back under the key
// they were saved to.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <functional>

#include "../mvnd_process.h"
#include "library/regwrap.h"
#include "testdisplay.h"
#include "testenv.h"

using namespace mvnz;
using namespace mvnz::mvnd::test;
using mvnz::test::TestDisplay;

namespace {

const QString kTitle = QStringLiteral("Desk Daemon");
const QString kSettingsKey = QStringLiteral("Software\\Orvendel\\MervaneZuri\\Daemon1");

// Waits (bounded) until condition holds; true once it does.
bool WaitFor(const std::function<bool()>& condition, int ms = 30000) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    if (condition()) return true;
    QThread::msleep(100);
  }
  return condition();
}

QString HotFolder() { return QDir(test::rootDir()).filePath("hot"); }

// Run mode 1 (the main window shown) under the title kTitle, with a job that ends the
// daemon when a file lands in the hot folder.
QStringList DesktopConfig() {
  QDir().mkpath(HotFolder());
  return {"[CONFIGURATION]",
          "RoziRoruTitle=" + kTitle,
          "LogDirectory=" + QDir(test::rootDir()).filePath("logs"),
          "EnableLogging=1",
          "AutoStart=1",
          "AutoStartState=1",
          "",
          "[Ender]",
          "Description=ends the daemon",
          "Trigger=FILE",
          "RunDays=1111111",
          "ScanDirectory=" + HotFolder(),
          "IncludeSubdir=0",
          "InputFilter=*",
          "Interval=1",
          "StableTimer=-1",
          "Command=EndDaemon" + QString("]~[").repeated(30),
          "Enabled=1",
          ""};
}

// mvnd on DesktopConfig, started afresh: no old system log lines, no file left in the
// hot folder (a repeat in the same process sees only its own).
QStringList FreshStart() {
  QFile::remove(SystemLogPath());
  QDir(HotFolder()).removeRecursively();
  return DesktopConfig();
}
struct FreshMvnd : MvndProcess {
  FreshMvnd() : MvndProcess(FreshStart()) {}
};

// An X display with a window manager (openbox); a notification-area host (trayer)
// comes and goes on request. Programs started here never see a session bus, so Qt's
// icon is the X one the host docks.
class Desktop {
 public:
  Desktop() {
    if (display_.name().isEmpty()) {
      why_ = display_.why();
      return;
    }
    for (const char* tool : {"openbox", "trayer", "xprop"})
      if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
        why_ = std::string(tool) + " is not installed";
        return;
      }
    Start(wm_, "openbox", {"--sm-disable"});
    if (!WaitFor([this] {
          return display_.tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"})
              .value_or("")
              .contains("window id");
        }))
      why_ = "the window manager did not start";
    qputenv("DISPLAY", display_.name().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("WAYLAND_DISPLAY");
  }
  ~Desktop() {
    StopTray();
    Stop(wm_);
  }
  bool Ready() const { return why_.empty(); }
  std::string Why() const { return why_; }
  const TestDisplay& Display() const { return display_; }

  void StartTray() { Start(tray_, "trayer", {"--edge", "top", "--widthtype", "request"}); }
  void StopTray() { Stop(tray_); }

  // The window of mvnd docked in the host (the icon), or "" (bounded wait of ms).
  QString WaitForIcon(int ms = 30000) const {
    QString id;
    WaitFor([&] { return !(id = DockedIcon()).isEmpty(); }, ms);
    return id;
  }

  // The main window, mapped (bounded wait), or "".
  QString WaitForMainWindow() const { return display_.waitForVisible(kTitle); }

  // WM_STATE of a window: "Normal", "Iconic", "Withdrawn", or "" without one.
  QString State(const QString& id) const {
    const QString out = display_.tool("xprop", {"-id", id, "WM_STATE"}).value_or("");
    const auto m = QRegularExpression("window state: (\\w+)").match(out);
    return m.hasMatch() ? m.captured(1) : QString();
  }
  // Whether the window manager lists the window among those it manages (its task
  // list, where a minimised window is restored from).
  bool Listed(const QString& id) const {
    const QString out = display_.tool("xprop", {"-root", "_NET_CLIENT_LIST"}).value_or("");
    const qulonglong wanted = id.toULongLong(nullptr, 0);
    for (const auto& m : QRegularExpression("0x[0-9a-f]+").globalMatch(out))
      if (m.captured(0).toULongLong(nullptr, 16) == wanted) return true;
    return false;
  }
  bool Reachable(const QString& id) const {
    return Listed(id) && (State(id) == "Normal" || State(id) == "Iconic");
  }

  bool Click(const QString& id, int button) const {
    return display_.tool("xdotool", {"mousemove", "--window", id, "--sync", "4", "4"}) &&
           display_.tool("xdotool", {"click", QString::number(button)});
  }
  bool Key(const QString& key) const { return display_.tool("xdotool", {"key", key}).has_value(); }

  // Waits (bounded) for one of mvnd's pop-up menus to be mapped (the icon, docked,
  // is such a window too).
  bool WaitForMenu() const {
    const qulonglong icon = DockedIcon().toULongLong(nullptr, 0);
    return WaitFor([&] {
      const QString ids =
          display_.tool("xdotool", {"search", "--onlyvisible", "--classname", "^mvnd$"})
              .value_or("");
      for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
        if (id.toULongLong() != icon && display_.tool("xwininfo", {"-id", id})
                .value_or("")
                .contains("Override Redirect State: yes"))
          return true;
      return false;
    });
  }

 private:
  void Start(QProcess& p, const QString& program, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_.name());
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    p.waitForStarted(10000);
  }
  static void Stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(10000)) p.kill(), p.waitForFinished(5000);
  }
  // A window of mvnd inside the host's window tree (xwininfo lists each window with its
  // class, indented by its depth).
  QString DockedIcon() const {
    const QStringList lines =
        display_.tool("xwininfo", {"-root", "-tree"}).value_or("").split('\n');
    const QRegularExpression entry("^(\\s*)(0x[0-9a-f]+) .*\\(\"([^\"]*)\" \"([^\"]*)\"\\)");
    int hostDepth = -1;
    for (const QString& line : lines) {
      const auto m = entry.match(line);
      if (!m.hasMatch()) continue;
      const int depth = int(m.captured(1).size());
      if (hostDepth >= 0 && depth <= hostDepth) hostDepth = -1;
      const bool host = m.captured(3).compare("trayer", Qt::CaseInsensitive) == 0 ||
                        m.captured(4).compare("trayer", Qt::CaseInsensitive) == 0;
      if (hostDepth < 0 && host)
        hostDepth = depth;
      else if (hostDepth >= 0 && m.captured(3) == "mvnd")
        return m.captured(2);
    }
    return {};
  }

  TestDisplay display_;
  QProcess wm_, tray_;
  std::string why_;
};

// How a case ends the daemon.
enum class End { Terminate, JobsEndDaemon, TrayMenuItem };

struct EndingCase {
  const char* name;
  bool fromTray;        // the icon's menu, else the main window's Options menu
  QStringList keys;     // pressed once the menu is up
  const char* awaited;  // a window to wait for after the keys
  End end;
};

const EndingCase kEndings[] = {
    {"TrayMenuSigterm", true, {}, nullptr, End::Terminate},
    {"TrayMenuJobsEndDaemon", true, {}, nullptr, End::JobsEndDaemon},
    {"AboutFromTrayMenuSigterm", true, {"Down", "Return"}, "About Mervane Daemon",
     End::Terminate},
    {"AboutFromTrayMenuJobsEndDaemon", true, {"Down", "Return"}, "About Mervane Daemon",
     End::JobsEndDaemon},
    {"TrayMenusEndDaemonItem", true, {"Up", "Up", "Return"}, nullptr, End::TrayMenuItem},
    {"OptionsMenuSigterm", false, {}, nullptr, End::Terminate},
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class MvndEnding : public testing::TestWithParam<EndingCase> {};

}  // namespace

// Ending the daemon from inside every event loop the tray icon's click opens (its
// menu, the about box chosen there) and from the main window's menu: status 0 and the
// last log line, whichever way it ends.
TEST_P(MvndEnding, FromInsideAnOpenMenuOrDialogEndsCleanly) {
  const EndingCase& c = GetParam();
  Desktop desk;
  if (!desk.Ready()) GTEST_SKIP() << desk.Why();
  desk.StartTray();
  FreshMvnd mvnd;
  ASSERT_TRUE(mvnd.Started());
  ASSERT_TRUE(WaitForLine("Processing Started"));
  const QString window = desk.WaitForMainWindow();
  ASSERT_FALSE(window.isEmpty());
  if (c.fromTray) {
    const QString icon = desk.WaitForIcon();
    ASSERT_FALSE(icon.isEmpty()) << "the icon never docked";
    ASSERT_TRUE(desk.Click(icon, 3));
  } else {
    ASSERT_TRUE(desk.Display().keys(window, {"alt+o"}));
  }
  ASSERT_TRUE(desk.WaitForMenu());
  for (const QString& k : c.keys) ASSERT_TRUE(desk.Key(k));
  if (c.awaited) {
    ASSERT_FALSE(desk.Display().waitForVisible(c.awaited).isEmpty());
  }
  if (c.end == End::Terminate) ::kill(pid_t(mvnd.Pid()), SIGTERM);
  if (c.end == End::JobsEndDaemon) {
    QFile drop(QDir(HotFolder()).filePath("end.txt"));
    ASSERT_TRUE(drop.open(QIODevice::WriteOnly));
  }
  QProcess& p = mvnd.Process();
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  const QStringList log = SystemLog();
  EXPECT_TRUE(log.contains("Daemon is shutting down...")) << log.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Endings, MvndEnding, testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

// Started where no notification area exists, the daemon keeps its window reachable:
// minimised, or closed with the close box, it stays in the window manager's list.
// Once an area comes the icon docks there; from then on a minimise hides the window
// and the icon's left click brings it back; when the area goes, a hidden window is
// shown again.
TEST(MvndDesktop, TheWindowStaysReachableAndTheIconFollowsTheArea) {
  Desktop desk;
  if (!desk.Ready()) GTEST_SKIP() << desk.Why();
  FreshMvnd mvnd;
  ASSERT_TRUE(mvnd.Started());
  ASSERT_TRUE(WaitForLine("Processing Started"));
  const QString window = desk.WaitForMainWindow();
  ASSERT_FALSE(window.isEmpty());
  const TestDisplay& x = desk.Display();

  // No area: a minimise and the close box leave the window minimised, not withdrawn.
  const struct {
    const char* name;
    std::function<bool()> act;
  } endings[] = {
      {"minimise", [&] { return x.tool("xdotool", {"windowminimize", window}).has_value(); }},
      {"close box", [&] { return x.keys(window, {"alt+F4"}); }},
  };
  for (const auto& e : endings) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(e.act());
    ASSERT_TRUE(WaitFor([&] { return desk.State(window) != "Normal"; }));
    // A window the daemon would hide goes in the moment after; none may.
    EXPECT_FALSE(WaitFor([&] { return !desk.Reachable(window); }, 3000))
        << "state " << desk.State(window).toStdString();
    ASSERT_TRUE(x.tool("xdotool", {"windowactivate", "--sync", window}));
    ASSERT_TRUE(WaitFor([&] { return desk.State(window) == "Normal"; }));
  }

  // An area comes three seconds later: the daemon finds it and puts its icon there.
  QThread::sleep(3);
  desk.StartTray();
  ASSERT_TRUE(WaitForLine("SystemTray Restarted!"));
  ASSERT_FALSE(desk.WaitForIcon().isEmpty()) << "the icon never docked";

  // Now a minimise hides the window, and the icon's left click brings it back (the
  // icon is looked up for each try: the restart may still be replacing it).
  ASSERT_TRUE(x.tool("xdotool", {"windowminimize", window}));
  ASSERT_TRUE(WaitFor([&] { return !desk.Listed(window); }));
  ASSERT_TRUE(WaitFor([&] {
    desk.Click(desk.WaitForIcon(), 1);
    return WaitFor([&] { return desk.State(window) == "Normal" && desk.Listed(window); }, 2000);
  }));

  // The area goes while the window is hidden: it is shown again.
  ASSERT_TRUE(x.tool("xdotool", {"windowminimize", window}));
  ASSERT_TRUE(WaitFor([&] { return !desk.Listed(window); }));
  desk.StopTray();
  EXPECT_TRUE(WaitFor([&] { return desk.Reachable(window); }))
      << "state " << desk.State(window).toStdString() << "\n"
      << x.tool("xwininfo", {"-id", window}).value_or("").toStdString()
      << SystemLog().join('\n').toStdString();
}

// What Options > Save stores is what the next start shows: the message column's
// width and the other window settings are read under the key they were saved to.
TEST(MvndDesktop, SavedWindowSettingsComeBackAtTheNextStart) {
  Desktop desk;
  if (!desk.Ready()) GTEST_SKIP() << desk.Why();
  const struct {
    const char* name;
    const char* value;
  } stored[] = {{"LogColumnWidth2", "700"},   {"BufferSize", "120"},
                {"MessageWindowTop", "9000"}, {"MessageWindowLeft", "1500"},
                {"MessageWindowWidth", "4500"}};
  for (const auto& s : stored) SaveRegString(kSettingsKey, s.name, s.value);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    FreshMvnd mvnd;
    ASSERT_TRUE(mvnd.Started());
    ASSERT_TRUE(WaitForLine("Processing Started"));
    const QString window = desk.WaitForMainWindow();
    ASSERT_FALSE(window.isEmpty());
    for (const auto& s : stored) SaveRegString(kSettingsKey, s.name, QString());
    // Options > Save.
    ASSERT_TRUE(desk.Display().keys(window, {"alt+o", "s"}));
    ASSERT_TRUE(WaitForLine("Configuration saved"));
    for (const auto& s : stored)
      EXPECT_EQ(GetRegString(kSettingsKey, s.name).toStdString(), s.value) << s.name;
  }
}
