/*
 * Starts the daemon: ProcessCommandLine may install or uninstall the service and return an exit
 * status, otherwise InitDaemon sets every default, loads plug-ins and the configuration and writes
 * the log header, and AutoStart enters the configured run mode. InitDaemon must come before
 * AutoStart because log lines are dropped until DaemonInitialized is set; warnings raised before
 * that wait in PendingWarnings and are written at the end of InitDaemon.
 */
#include "daemon/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QSettings>
#include <cstdio>

#include "daemon/config.h"
#include "daemon/logging.h"
#include "daemon/logtext.h"
#include "daemon/modules.h"
#include "daemon/queue.h"
#include "library/common.h"
#include "library/version.h"
#include "platform/paths.h"
#include "platform/usersettings.h"

namespace mvnz::mvnd {

namespace {

const QString S = QStringLiteral("S");

}  // namespace

void PrintError(const QString& text) {
  std::fprintf(stderr, "mvnd: %s\n", EscapeLogText(text).toLocal8Bit().constData());
  std::fflush(stderr);
}

// Item 0 is the command and is skipped; keys match case-sensitively, unknown keys are ignored and
// a repeated key keeps its last value. For example
// "-install]~[ServiceName=mvnd]~[LogonAccount=LocalSystem]~[LogonPassword=x" gives name "mvnd",
// account LocalSystem and no password.
void ApplyServiceSettings(ServiceControl& svc, const QStringList& items) {
  QString name, display, account, password, mode;
  bool haveMode = false;
  for (qsizetype i = 1; i < items.size(); ++i) {
    const qsizetype eq = items[i].indexOf(QLatin1Char('='));
    if (eq < 0) continue;  // the installer never sends an item without "="
    const QString key = items[i].left(eq);
    // Everything after the first "=" is the value: a password may hold "=".
    const QString value = items[i].mid(eq + 1);
    if (key == QLatin1String("ServiceName"))
      name = value;
    else if (key == QLatin1String("DisplayName"))
      display = value;
    else if (key == QLatin1String("LogonAccount"))
      account = value;
    else if (key == QLatin1String("LogonPassword"))
      password = value;
    else if (key == QLatin1String("StartupMode"))
      mode = value, haveMode = true;
  }
  if (account == QLatin1String("LocalSystem")) password.clear();
  svc.ServiceKeyName = name;
  svc.ServiceDisplayName = display;
  svc.ServiceDescription = QStringLiteral("Mervane Zuri");
  // Without a LogonAccount the service runs as local system; an empty password leaves
  // ServicePassword as it was.
  if (!account.isEmpty())
    svc.ServiceAccount = account;
  else
    svc.UseLocalSystem = true;
  if (!password.isEmpty()) svc.ServicePassword = password;
  // Automatic maps to 0, Manual to 1 and Disabled to 2; any other value, or no StartupMode item,
  // leaves ServiceStartMode untouched.
  if (haveMode) {
    if (mode == QLatin1String("Automatic"))
      svc.ServiceStartMode = 0;
    else if (mode == QLatin1String("Manual"))
      svc.ServiceStartMode = 1;
    else if (mode == QLatin1String("Disabled"))
      svc.ServiceStartMode = 2;
  }
}

// Only an exact-case "-install" or "-uninstall" as the first item is a command, although the
// separator itself matches in any case. Every other text, empty included, returns kContinue so the
// daemon starts normally.
int ProcessCommandLine(Daemon& d, const QString& commandLine) {
  if (commandLine.isEmpty()) return kContinue;
  const QStringList items =
      commandLine.split(QStringLiteral("]~["), Qt::KeepEmptyParts, Qt::CaseInsensitive);
  const QString command = items.value(0);
  ServiceControl& svc = d.SVC();
  if (command == QLatin1String("-install")) {
    ApplyServiceSettings(svc, items);
    if (svc.IsInstalled()) {
      PrintError(QStringLiteral("service [%1] is already installed").arg(svc.ServiceKeyName));
      return kExitAlreadyInstalled;
    }
    QString error;
    const bool ok = svc.InstallService(false, &error);
    // The tray icon is removed whether or not the install worked, since both paths end the
    // process.
    d.ui().RemoveSystemTray();
    if (!ok) {
      PrintError(QStringLiteral("cannot install service [%1]: %2").arg(svc.ServiceKeyName, error));
      return kExitServiceFailed;
    }
    return kExitOk;
  }
  if (command == QLatin1String("-uninstall")) {
    ApplyServiceSettings(svc, items);
    if (!svc.IsInstalled()) {
      PrintError(QStringLiteral("service [%1] is not installed").arg(svc.ServiceKeyName));
      return kExitNotInstalled;
    }
    QString error;
    // A running daemon must stop first; when it cannot, nothing is uninstalled, and kExitRefused
    // keeps this case apart from a failed uninstall.
    if (!svc.StopRunningDaemon(&error)) {
      PrintError(QStringLiteral("cannot uninstall service [%1]: %2").arg(svc.ServiceKeyName, error));
      return kExitRefused;
    }
    if (!svc.UninstallService(&error)) {
      PrintError(
          QStringLiteral("cannot uninstall service [%1]: %2").arg(svc.ServiceKeyName, error));
      return kExitServiceFailed;
    }
    return kExitOk;
  }
  return kContinue;
}

// The C locale keeps the month abbreviation in English whatever the user's language, so the stored
// text always has the same form.
QString SaveLastStartTime(const QDateTime& t) {
  return usersettings::write([&t](QSettings& s) {
    s.setValue(QStringLiteral("mvnd/LastStartTime"),
               QLocale::c().toString(t, QStringLiteral("dd-MMM-yyyy hh:mm:ss")));
  });
}

// value stays empty unless the read callback runs and finds the key.
QString LastStartTime() {
  QString value;
  usersettings::read([&value](QSettings& s) { value = s.value(QStringLiteral("mvnd/LastStartTime")).toString(); });
  return value;
}

QString DefaultConfigPath() { return paths::configFile(); }

// The defaults come before ReloadConfiguration so the file can override them. DaemonInitialized is
// set only after the loads, so their warnings are kept pending and then written together after the
// header lines by FlushPendingWarnings.
void InitDaemon(Daemon& d) {
  d.settings.VersionText = QStringLiteral("%1.%2").arg(versionMajor()).arg(versionMinor());
  d.jobs.RoziRorunerCount = 0;
  d.run.State = RunState::Stopped;
  d.run.RunningAsService = d.view.TrayIconShown = d.run.DaemonInitialized = false;
  d.jobs.RoziRoruners.clear();
  d.view.MainCaption = QStringLiteral("Mervane Daemon v") + d.settings.VersionText;
  d.run.IdleTicks = 0;
  d.ui().RefillLogSelector({QStringLiteral("All")});
  d.settings.NoTrayIcon = d.run.ShuttingDown = false;
  d.run.ErrorCount = 0;
  d.view.MessageBarShown = false;
  d.settings.BufferSize = 75;
  d.settings.IdleLogging = 1;
  d.settings.IdleInterval = 30;
  d.settings.ShowUnstableMessages = true;
  d.settings.DatedLogFolders = 1;
  d.settings.ProcessReadOnly = 1;
  d.log.LevelNames = {QStringLiteral("OK"), QStringLiteral("WARNING"), QStringLiteral("ERROR"),
                      QString()};
  // A start time that cannot be saved is only a warning, and it is kept pending because the daemon
  // is not initialised yet.
  if (const QString why = SaveLastStartTime(QDateTime::currentDateTime()); !why.isEmpty())
    LogConfigWarning(d, QStringLiteral("LastStartTime not kept: ") + why);
  d.settings.SettingsKeySuffix = QStringLiteral("1");
  d.settings.ConfigPath = DefaultConfigPath();
  InitKnownPlugins();
  d.ui().SetupLogColumns();
  d.view.LogWindowNextRow = 1;
  LoadPluginModules(d);
  ReloadConfiguration(d);
  if (d.settings.NoTrayIcon) d.ui().RemoveSystemTray();
  d.run.DaemonInitialized = true;
  WriteLogLine(d, S,
               QStringLiteral("Program Started, version %1.%2.%3")
                   .arg(versionMajor())
                   .arg(versionMinor())
                   .arg(versionRevision()),
               0);
  WriteLogLine(d, S, QStringLiteral("Config-file: ") + d.settings.ConfigPath, 0);
  WriteLogLine(d, S, QStringLiteral("%1 Plugins loaded").arg(PluginCount), 0);
  WriteLogLine(d, S, QStringLiteral("%1 RoziRoruners loaded").arg(d.jobs.RoziRorunerCount), 0);
  WriteLogLine(d, S, QStringLiteral("Daemon initialized"), 0);
  FlushPendingWarnings(d);
  if (!IsMdacInstalled()) {
    WriteLogLine(d, S, QStringLiteral("ERROR: MDAC not installed!"), 2);
    WriteLogLine(
        d, S, QStringLiteral("Please download and install Microsoft Data Access Components!"), 2);
    WriteLogLine(
        d, S, QStringLiteral("The components are available from the operating system vendor."), 2);
  }
  d.ui().ShowTrayRunState();
  d.ui().StateChanged();
}

// With AutoStartEnabled at 0 nothing starts. Modes 1 and 2 need a window; without one they fall
// back to mode 4, which posts START with no tray icon. Mode 3 arms the service timer instead of
// posting START, and any other mode does nothing.
void AutoStart(Daemon& d) {
  if (d.settings.AutoStartEnabled == 0) return;
  int mode = d.settings.AutoStartState;
  if ((mode == 1 || mode == 2) && !d.ui().IsWindowed()) {
    WriteLogLine(
        d, S,
        QStringLiteral("WARNING: no window available for run mode %1, running hidden").arg(mode),
        1);
    mode = 4;
  }
  switch (mode) {
    case 1:
      d.ui().ShowMainWindow();
      WriteLogLine(d, S, QStringLiteral("AutoStarting - Normal"), 0);
      PostCommand(d, QStringLiteral("START"));
      break;
    case 2:
      WriteLogLine(d, S, QStringLiteral("AutoStarting - SystemTray"), 0);
      PostCommand(d, QStringLiteral("START"));
      break;
    case 3:
      WriteLogLine(d, S, QStringLiteral("AutoStarting - Service"), 0);
      d.tmrService.start();
      break;
    case 4:
      WriteLogLine(d, S, QStringLiteral("AutoStarting - SystemTray"), 0);
      d.settings.NoTrayIcon = true;
      d.ui().RemoveSystemTray();
      PostCommand(d, QStringLiteral("START"));
      break;
    default:
      break;
  }
}

}  // namespace mvnz::mvnd
