// mvnd: the daemon's entry point.
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <utility>

#include "daemon/config.h"
#include "daemon/logging.h"
#include "daemon/queue.h"
#include "daemon/service.h"
#include "daemon/startup.h"
#include "daemon/status.h"
#include "daemon/windows/windowedui.h"
#include "engine/engine.h"
#include "platform/display.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/prompts.h"
#include "platform/runtimefolder.h"
#include "library/version.h"
#include "signals.h"

using namespace mvnz;
using namespace mvnz::mvnd;

namespace {

QString FirstItem(const QString& commandLine) {
  return commandLine.section(QStringLiteral("]~["), 0, 0);
}

bool IsUninstallCommand(const QString& commandLine) {
  return FirstItem(commandLine) == QLatin1String("-uninstall");
}

bool IsServiceCommand(const QString& commandLine) {
  return FirstItem(commandLine) == QLatin1String("-install") || IsUninstallCommand(commandLine);
}

// The daemon does not start: beep and end; an installation command also says why.
int Refuse(const QString& commandLine, const char* why) {
  prompts::beep();
  if (IsServiceCommand(commandLine)) {
    std::fprintf(stderr, "mvnd: %s\n", why);
    std::fflush(stderr);
  }
  return kExitRefused;
}

// Whether this run asks for windows, decided before the application object exists:
// the run modes with a window or an icon (1, 2, and no auto-start), outside the
// service manager. Modes 3 and 4 and installation commands stay headless; so does a
// run without a usable display (display::usablePlatform).
bool WantsWindows(const QString& commandLine) {
  if (IsServiceCommand(commandLine)) return false;
  if (qgetenv(kServiceMarkerVar) == "1") return false;
  const jobfile::GlobalSettings g = ReadGlobalSettings(DefaultConfigPath());
  if (g.AutoStart == 0) return true;
  return g.AutoStartState != 3 && g.AutoStartState != 4;
}

// The daemon's program file is "mvnd" or "mvnd.exe", each in any case; no other copy
// runs.
bool ProperName() {
  const QString name = QFileInfo(paths::programFile()).fileName();
  return name.compare(QLatin1String("mvnd"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("mvnd.exe"), Qt::CaseInsensitive) == 0;
}

// "--help", "-h" and "--version" only answer, whatever follows them: asking must never
// start the jobs.
bool IsQuestion(const QStringList& args) {
  return !args.isEmpty() && (args.first() == QLatin1String("--help") ||
                             args.first() == QLatin1String("-h") ||
                             args.first() == QLatin1String("--version"));
}

int Answer(const QString& question) {
  if (question == QLatin1String("--version"))
    std::printf("mvnd %d.%d.%d\n", versionMajor(), versionMinor(), versionRevision());
  else
    std::printf(
        "Usage: mvnd                          run the jobs of $windir/MVNZuri.ini\n"
        "                                     (else /etc/mervanezuri/MVNZuri.ini)\n"
        "       mvnd -install]~[KEY=VALUE...   install the daemon as a systemd service\n"
        "       mvnd -uninstall]~[KEY=VALUE... stop and remove the service\n"
        "       mvnd --help | -h | --version\n"
        "See mvnd(8).\n");
  return kExitOk;
}

// The daemon does not start, and says why in one line, whatever the run (a path
// holding a line break included).
int RefuseSaying(const QString& why) {
  prompts::beep();
  PrintError(why);
  return kExitRefused;
}

}  // namespace

int main(int argc, char** argv) {
  HoldReloadSignal();
  process::raiseDescriptorLimit();
  QStringList args;
  for (int i = 1; i < argc; ++i) args << fileops::decodeName(argv[i]);
  // The installer passes one text that may have been split at its blanks.
  const QString commandLine = args.join(QLatin1Char(' '));
  const bool question = IsQuestion(args);
  // One daemon per configuration file, whichever account starts it and whatever its
  // environment: the file's locks come before any reading of it, the run mode too.
  // "-uninstall" takes none: it stops a running service daemon and waits for that
  // daemon's lock itself (ServiceControl::StopRunningDaemon).
  process::ConfigurationLock lock;
  const bool locked =
      question || IsUninstallCommand(commandLine) || lock.lock(DefaultConfigPath());
  const bool wantsWindows = !question && locked && WantsWindows(commandLine);
  display::HeldConnection held;
  QString noDisplayWhy;
  const QString platform = wantsWindows ? display::usablePlatform(&held, &noDisplayWhy) : QString();
  const bool windowed = !platform.isEmpty();
  display::QtCommandLine qtArgs(argv[0]);
  std::unique_ptr<QCoreApplication> app;
  if (windowed) {
    display::PlatformScope scope(platform, std::move(held));
    app = std::make_unique<QApplication>(qtArgs.argc(), qtArgs.argv());
  } else {
    app = std::make_unique<QCoreApplication>(qtArgs.argc(), qtArgs.argv());
  }

  if (!ProperName()) return Refuse(commandLine, "the program must be named mvnd");
  if (question) return Answer(args.first());
  if (!IsUninstallCommand(commandLine)) {
    // A runtime folder others could tamper with is always said, whatever the run.
    if (const QString why = runtimefolder::prepare(); !why.isEmpty()) return RefuseSaying(why);
  }
  if (!locked) return RefuseSaying(lock.refusal());

  Daemon d;
  d.ConfigLock = std::move(lock);
  if (const QString why = d.ConfigLock.folderProblem(); !why.isEmpty()) {
    const QString record = d.ConfigLock.beside(QStringLiteral(".placed"));
    LogConfigWarning(d, QStringLiteral("WARNING: %1; the record of the files the jobs placed is "
                                       "kept %2")
                            .arg(why, record.isEmpty() ? QStringLiteral("in memory only")
                                                       : "in [" + record + "]"));
  }
  const int status = ProcessCommandLine(d, commandLine);
  if (status != kContinue) return status;

  d.SetEngine(engine::MakeEngine());
  // A display that is named but cannot be used (gone, without the screen named, a
  // forced platform out of reach): the windows' run goes on without them, and says so.
  // A display that did not answer in time is said as such.
  if (wantsWindows && !windowed && display::displayNamed())
    LogConfigWarning(d, QStringLiteral("WARNING: no usable display [%1], running without windows%2")
                            .arg(display::displayNames(),
                                 noDisplayWhy.isEmpty() ? QString() : ": " + noDisplayWhy));
  std::shared_ptr<WindowedUi> windows;
  if (windowed) {
    // The hidden main window and the tray keep the program alive, not a window.
    QApplication::setQuitOnLastWindowClosed(false);
    prompts::install(prompts::makeQt());
    windows = std::make_shared<WindowedUi>(d);
    d.SetUi(windows);
    windows->InitSystemTray();
  }
  // The service manager's stop (and an interrupt) ends the daemon in order; its
  // reload (SIGHUP) is the daemon's own.
  InstallSignals(
      &d,
      [&d] {
        if (d.SVC().IsRunningAsService())
          d.SVC().LogServiceEvent(4, QStringLiteral("Mervane Zuri shutting down"));
        d.run.RunningAsService = false;
        ShutdownDaemon(d, kExitOk);
      },
      [&d] {
        if (d.run.ShuttingDown) return;
        // A daemon that is stopping stays stopped.
        PostCommand(d, ReloadWords(d.run.State == RunState::Running));
      });
  NotifyServiceReady();
  if (d.SVC().IsRunningAsService())
    d.SVC().LogServiceEvent(4, QStringLiteral("Mervane Zuri started successfully"));

  d.run.StartTime = QDateTime::currentDateTime();
  RegisterMVNdcom(d);
  InitDaemon(d);
  QString error;
  auto server = StartLogServer(d, &error);
  if (!server)
    LogConfigWarning(
        d, QStringLiteral("WARNING: log socket not available [%1][%2]").arg(LogSocketPath(), error));
  StartTimers(d);
  AutoStart(d);
  if (d.run.ShuttingDown) return d.run.ExitCode;
  // The queue's first pass runs as soon as the event loop does: an auto-start's START
  // is taken at once, not a full queue tick later.
  QTimer::singleShot(0, &d, [&d] { CommandQueueTick(d); });
  auto statusServer = StartStatusServer(d, &error);
  if (!statusServer)
    LogConfigWarning(d, QStringLiteral("WARNING: status socket not available [%1][%2]")
                            .arg(StatusSettingsKey(), error));
  // A port that was busy is tried again at every reload.
  d.AfterReload = [&d, &statusServer] { RetryStatusServer(d, statusServer); };
  const int rc = app->exec();
  d.AfterReload = nullptr;
  UnregisterMVNdcom();
  return d.run.ExitCode >= 0 ? d.run.ExitCode : rc;
}
