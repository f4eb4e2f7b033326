// The real mvnd on an X display with a window manager and, where a case asks for one,
// a notification-area host: every ending from inside the tray menu and the dialogs
// opened from it, the icon that docks once an area comes, the main window that stays
// reachable while there is none, and the window settings read back under the key
// they were saved to.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <functional>

#include "../mvnd_process.h"
#include "daemon/logging.h"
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

  // (One run: the server takes the move before the click. A move's --sync would wait
  // forever where the pointer stands already.)
  bool Click(const QString& id, int button) const {
    return display_
        .tool("xdotool", {"mousemove", "--window", id, "4", "4", "click", QString::number(button)})
        .has_value();
  }
  bool Key(const QString& key) const { return display_.tool("xdotool", {"key", key}).has_value(); }

  // Waits (bounded) for one of mvnd's pop-up menus to be mapped.
  bool WaitForMenu() const {
    return WaitFor([&] { return PopupShown(); });
  }
  // Whether a pop-up menu of mvnd, or its about box, is mapped.
  bool MenuOrBoxShown() const {
    return PopupShown() ||
           display_.tool("xdotool", {"search", "--onlyvisible", "--name", "^About Mervane Daemon$"})
               .has_value();
  }
  // Clicks window at (x, y) of its own, with a negative number counted from the far
  // edge.
  bool ClickAt(const QString& id, int x, int y, int button = 1) const {
    const QString info = display_.tool("xwininfo", {"-id", id}).value_or("");
    const auto w = QRegularExpression("Width: (\\d+)").match(info);
    const auto h = QRegularExpression("Height: (\\d+)").match(info);
    if (!w.hasMatch() || !h.hasMatch()) return false;
    if (x < 0) x += w.captured(1).toInt();
    if (y < 0) y += h.captured(1).toInt();
    return display_
        .tool("xdotool", {"mousemove", "--window", id, QString::number(x), QString::number(y),
                          "click", QString::number(button)})
        .has_value();
  }
  // The last-message bar: a mapped window of mvnd the window manager manages, named
  // after the program (it has no caption of its own); "" when none is shown.
  QString MessageBar() const {
    const qulonglong icon = DockedIcon().toULongLong(nullptr, 0);
    const QString ids =
        display_.tool("xdotool", {"search", "--onlyvisible", "--classname", "^mvnd$"})
            .value_or("");
    for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
      if (id.toULongLong() != icon &&
          display_.tool("xdotool", {"getwindowname", id}).value_or("").trimmed() == "mvnd" &&
          !display_.tool("xwininfo", {"-id", id})
               .value_or("")
               .contains("Override Redirect State: yes"))
        return id;
    return {};
  }
  // Opens the icon's menu and presses keys there (bounded waits); false when the menu
  // never came.
  bool TrayMenu(const QStringList& keys) const {
    const QString icon = WaitForIcon();
    // A second press soon after the first is a double click, which opens nothing.
    if (lastClick_.isValid() && lastClick_.elapsed() < kDoubleClickMs)
      QThread::msleep(kDoubleClickMs - lastClick_.elapsed());
    lastClick_.start();
    if (icon.isEmpty() || !Click(icon, 3) || !WaitForMenu()) return false;
    for (const QString& k : keys)
      if (!Key(k)) return false;
    return true;
  }

  // Clicks the root window far from the menus and the main window.
  bool ClickOutside() const {
    return display_.tool("xdotool", {"mousemove", "1200", "1000", "click", "1"}).has_value();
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
  // A mapped override-redirect window of mvnd other than its docked icon: a pop-up.
  bool PopupShown() const {
    const qulonglong icon = DockedIcon().toULongLong(nullptr, 0);
    const QString ids =
        display_.tool("xdotool", {"search", "--onlyvisible", "--classname", "^mvnd$"})
            .value_or("");
    for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
      if (id.toULongLong() != icon && display_.tool("xwininfo", {"-id", id})
              .value_or("")
              .contains("Override Redirect State: yes"))
        return true;
    return false;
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

  static constexpr qint64 kDoubleClickMs = 600;
  TestDisplay display_;
  QProcess wm_, tray_;
  mutable QElapsedTimer lastClick_;
  std::string why_;
};

// How a case ends the daemon.
enum class End { Terminate, JobsEndDaemon, TrayMenuItem };
// What the notification area does once the menu (or the box chosen there) is up.
enum class Panel { Stays, Ends, Restarts };

struct EndingCase {
  const char* name;
  bool fromTray;          // the icon's menu, else the main window's Options menu
  QStringList keys;       // pressed once the menu is up
  const char* awaited;    // a window to wait for after the keys
  Panel panel;            // then the area stays, ends, or ends and comes back
  QStringList closeKeys;  // then these close what is open ("click" clicks outside)
  End end;
};

const EndingCase kEndings[] = {
    {"TrayMenuSigterm", true, {}, nullptr, Panel::Stays, {}, End::Terminate},
    {"TrayMenuJobsEndDaemon", true, {}, nullptr, Panel::Stays, {}, End::JobsEndDaemon},
    {"AboutFromTrayMenuSigterm", true, {"Down", "Return"}, "About Mervane Daemon", Panel::Stays,
     {}, End::Terminate},
    {"AboutFromTrayMenuJobsEndDaemon", true, {"Down", "Return"}, "About Mervane Daemon",
     Panel::Stays, {}, End::JobsEndDaemon},
    {"TrayMenusEndDaemonItem", true, {"Up", "Up", "Return"}, nullptr, Panel::Stays, {},
     End::TrayMenuItem},
    {"OptionsMenuSigterm", false, {}, nullptr, Panel::Stays, {}, End::Terminate},
    // The area goes under the open menu; the menu is closed; the daemon runs on.
    {"PanelEndsMenuEscapedSigterm", true, {}, nullptr, Panel::Ends, {"Escape"}, End::Terminate},
    {"PanelEndsMenuEscapedJobsEndDaemon", true, {}, nullptr, Panel::Ends, {"Escape"},
     End::JobsEndDaemon},
    {"PanelEndsMenuClickedOutsideSigterm", true, {}, nullptr, Panel::Ends, {"click"},
     End::Terminate},
    {"PanelEndsMenusCancelSigterm", true, {}, nullptr, Panel::Ends, {"Up", "Return"},
     End::Terminate},
    {"PanelEndsUnderItsAboutBoxSigterm", true, {"Down", "Return"}, "About Mervane Daemon",
     Panel::Ends, {"Escape"}, End::Terminate},
    {"PanelRestartsMenuEscapedSigterm", true, {}, nullptr, Panel::Restarts, {"Escape"},
     End::Terminate},
    {"PanelEndsUnderOptionsMenuSigterm", false, {}, nullptr, Panel::Ends, {"Escape"},
     End::Terminate},
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class MvndEnding : public testing::TestWithParam<EndingCase> {};

}  // namespace

// Ending the daemon from inside every event loop the tray icon's click opens (its
// menu, the about box chosen there) and from the main window's menu: status 0 and the
// last log line, whichever way it ends. Where the notification area goes (or goes and
// comes back) under the open menu or box, closing it leaves the daemon running, its
// window reachable, and the later ending clean.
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
  QProcess& p = mvnd.Process();
  if (c.panel != Panel::Stays) {
    desk.StopTray();
    if (c.panel == Panel::Restarts) {
      desk.StartTray();
      ASSERT_FALSE(desk.WaitForIcon().isEmpty()) << "the icon never docked again";
    }
    for (const QString& k : c.closeKeys)
      ASSERT_TRUE(k == "click" ? desk.ClickOutside() : desk.Key(k));
    ASSERT_TRUE(WaitFor([&] { return !desk.MenuOrBoxShown(); })) << "still open";
    // The daemon runs on past the close, its window reachable.
    EXPECT_TRUE(WaitFor([&] { return desk.Reachable(window); }));
    EXPECT_FALSE(p.waitForFinished(2000)) << "ended with " << p.exitCode();
    ASSERT_EQ(p.state(), QProcess::Running);
  }
  if (c.end == End::Terminate) ::kill(pid_t(mvnd.Pid()), SIGTERM);
  if (c.end == End::JobsEndDaemon) {
    QFile drop(QDir(HotFolder()).filePath("end.txt"));
    ASSERT_TRUE(drop.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  const QStringList log = SystemLog();
  EXPECT_TRUE(log.contains("Daemon is shutting down...")) << log.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Endings, MvndEnding, testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// How many lines of the system log read line.
int LogCount(const QString& line) { return int(SystemLog().count(line)); }

// Hands a line of level to the running daemon as another process's SetMessage does.
bool SendLogLine(int level, const QString& text) {
  QLocalSocket s;
  s.connectToServer(mvnz::mvnd::LogSocketPath());
  if (!s.waitForConnected(10000)) return false;
  s.write(QStringLiteral(R"({"level":%1,"text":"%2","time":""})""\n").arg(level).arg(text).toUtf8());
  return s.waitForReadyRead(10000) && s.readAll() == "1\n";
}

// The message column of the main window's log grid, top to bottom: the grid copies its
// current cell (Ctrl+C), row by row down to the last.
QStringList GridMessages(const Desktop& desk, const QString& window) {
  const TestDisplay& x = desk.Display();
  QStringList rows;
  if (!x.tool("xdotool", {"windowactivate", "--sync", window}) ||
      !desk.ClickAt(window, -200, -30))  // into the grid's message column
    return rows;
  const auto copy = [&]() -> std::optional<QString> {
    if (!desk.Key("ctrl+c")) return std::nullopt;
    QThread::msleep(200);
    return x.clipboard();
  };
  desk.Key("ctrl+Home");
  desk.Key("Right");
  std::optional<QString> row = copy();
  while (row && rows.size() < 200) {
    rows << *row;
    desk.Key("Down");
    row = copy();
    if (row && *row == rows.last()) break;  // the last row
  }
  return rows;
}

enum class Reload { Sighup, Button, JobsLoadConfig };
struct ReloadCase {
  const char* name;
  Reload how;
};
const ReloadCase kReloads[] = {
    {"Sighup", Reload::Sighup},
    {"ReloadConfigurationButton", Reload::Button},
    {"JobsLoadConfig", Reload::JobsLoadConfig},
};
void PrintTo(const ReloadCase& c, std::ostream* os) { *os << c.name; }
class MvndReload : public testing::TestWithParam<ReloadCase> {};

}  // namespace

// Two errors, a reload, one more error: the log window holds only what the reload
// wrote after it cleared the window, and what came since. (The error counter that
// the same clear resets is read in the windows' own tests.)
TEST_P(MvndReload, StartsTheLogWindowAfresh) {
  const ReloadCase& c = GetParam();
  Desktop desk;
  if (!desk.Ready()) GTEST_SKIP() << desk.Why();
  if (QStandardPaths::findExecutable("xclip").isEmpty()) GTEST_SKIP() << "xclip is not installed";
  // A job's LoadConfig switches to a second file like the first, without that job.
  QStringList config = FreshStart();
  const QString other = QDir(test::rootDir()).filePath("other.ini");
  const QString switchFolder = QDir(test::rootDir()).filePath("switch");
  QString path = other;
  if (c.how == Reload::JobsLoadConfig) {
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const QString& l : config) f.write((l + "\r\n").toUtf8());
    QDir().mkpath(switchFolder);
    // First, so that the job whose lines come last stays the first after the switch.
    const int jobs = int(config.indexOf("[Ender]"));
    const QStringList loader = {"[Switch]", "Description=loads the other file", "Trigger=FILE",
                                "RunDays=1111111", "ScanDirectory=" + switchFolder,
                                "IncludeSubdir=0", "InputFilter=*", "Interval=1",
                                "StableTimer=-1",
                                "Command=LoadConfig]~[" + other + QString("]~[").repeated(29),
                                "Enabled=1", ""};
    for (int i = 0; i < loader.size(); ++i) config.insert(jobs + i, loader[i]);
  }
  MvndProcess mvnd(config);
  ASSERT_TRUE(mvnd.Started());
  if (c.how != Reload::JobsLoadConfig)
    path = QDir(test::makeDir("windows")).filePath("MVNZuri.ini");
  ASSERT_TRUE(WaitForLine("Processing Started"));
  const QString window = desk.WaitForMainWindow();
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(SendLogLine(2, "error one"));
  ASSERT_TRUE(SendLogLine(2, "error two"));

  switch (c.how) {
    case Reload::Sighup:
      ::kill(pid_t(mvnd.Pid()), SIGHUP);
      break;
    case Reload::Button:
      // "Reload Configuration" in the strip below the banner.
      ASSERT_TRUE(desk.ClickAt(window, 340, 90));
      break;
    case Reload::JobsLoadConfig: {
      QFile drop(QDir(switchFolder).filePath("load.txt"));
      ASSERT_TRUE(drop.open(QIODevice::WriteOnly));
      break;
    }
  }
  ASSERT_TRUE(WaitFor([] { return LogCount("Processing Started") == 2; }))
      << SystemLog().join('\n').toStdString();
  ASSERT_EQ(LogCount("Config-file: " + path), 1 + (c.how != Reload::JobsLoadConfig));
  ASSERT_TRUE(SendLogLine(2, "error three"));

  const QStringList grid = GridMessages(desk, window);
  ASSERT_GE(grid.size(), 3) << grid.join('\n').toStdString();
  const std::string shown = grid.join('\n').toStdString();
  EXPECT_EQ(grid[0].toStdString(), "1 RoziRoruners loaded") << shown;
  EXPECT_EQ(grid[1], "Config-file: " + path) << shown;
  EXPECT_EQ(grid.last().toStdString(), "[FS1] error three") << shown;
  for (const char* before : {"[FS1] error one", "[FS1] error two", "Daemon stopped",
                             "Reloading configuration .....", "Daemon initialized"})
    EXPECT_FALSE(grid.contains(before)) << before;
  ::kill(pid_t(mvnd.Pid()), SIGTERM);
  ASSERT_TRUE(mvnd.Process().waitForFinished(30000));
  EXPECT_EQ(mvnd.Process().exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Reloads, MvndReload, testing::ValuesIn(kReloads),
                         [](const auto& info) { return std::string(info.param.name); });

// The last-message bar closed by the window manager (Alt+F4) is a hidden bar: a save
// stores it hidden, and the tray menu's item, no longer ticked, shows it again.
TEST(MvndDesktop, MessageBarClosedByTheWindowManagerIsHidden) {
  Desktop desk;
  if (!desk.Ready()) GTEST_SKIP() << desk.Why();
  desk.StartTray();
  SaveRegString(kSettingsKey, "MessageWindowStatus", "0");
  FreshMvnd mvnd;
  ASSERT_TRUE(mvnd.Started());
  ASSERT_TRUE(WaitForLine("Processing Started"));
  ASSERT_FALSE(desk.WaitForMainWindow().isEmpty());
  const QStringList messageBarItem = {"Down", "Down", "Down", "Return"};
  const QStringList saveItem = {"Up", "Up", "Up", "Return"};

  ASSERT_TRUE(desk.TrayMenu(messageBarItem));
  QString bar;
  ASSERT_TRUE(WaitFor([&] { return !(bar = desk.MessageBar()).isEmpty(); }));
  ASSERT_TRUE(desk.Display().keys(bar, {"alt+F4"}));
  ASSERT_TRUE(WaitFor([&] { return desk.MessageBar().isEmpty(); }));

  ASSERT_TRUE(desk.TrayMenu(saveItem));
  ASSERT_TRUE(WaitFor([] { return LogCount("Configuration saved") == 1; }));
  EXPECT_EQ(GetRegString(kSettingsKey, "MessageWindowStatus"), "0");

  ASSERT_TRUE(desk.TrayMenu(messageBarItem));
  EXPECT_TRUE(WaitFor([&] { return !desk.MessageBar().isEmpty(); }, 5000))
      << "the next click did not show the bar";
  ASSERT_TRUE(desk.TrayMenu(saveItem));
  ASSERT_TRUE(WaitFor([] { return LogCount("Configuration saved") == 2; }));
  EXPECT_EQ(GetRegString(kSettingsKey, "MessageWindowStatus"), "1");

  ::kill(pid_t(mvnd.Pid()), SIGTERM);
  ASSERT_TRUE(mvnd.Process().waitForFinished(30000));
  EXPECT_EQ(mvnd.Process().exitCode(), 0);
}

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
