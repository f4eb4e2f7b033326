#pragma once
// The service control: a systemd unit stands in for the NT service.
//   install writes <unit folder>/<ServiceKeyName>.service and enables it (Automatic),
//   leaves it to be started by hand (Manual) or masks it (Disabled: it cannot be
//   started at all); uninstall unmasks, disables and removes it. The account
//   becomes User= (LocalSystem: none) when it names a user of this machine, with the
//   one capability CAP_LEASE (the superuser, whatever its name, keeps all of its
//   own); the password is never written or passed on. Every value is written as the
//   service manager reads it back (quoted, specifiers escaped; a value holding a
//   control character is refused), and the unit is written only once
//   systemd-analyze verify (where installed) passes it.
//   The unit gives the daemon /run/mervanezuri (RuntimeDirectory=, mode 0700, made
//   for its account by the service manager) as its runtime folder, and keeps
//   paths::kServiceLockDir, the daemons' own folder, for the account (StateDirectory=).
//   IsRunningAsService reads the marker our unit sets (MVNZ_RUNNING_AS_SERVICE=1);
//   the service stop arrives as SIGTERM; events go to syslog; the daemon says when it
//   has started (Type=notify).
#include <QString>

namespace mvnz::mvnd {

class ServiceControl {
 public:
  QString ServiceKeyName;
  QString ServiceDisplayName;
  QString ServiceDescription;
  int ServiceStartMode = -1;  // 0 automatic, 1 manual, 2 disabled, -1 unset
  QString ServiceAccount;
  QString ServicePassword;  // kept only in memory
  bool UseLocalSystem = false;
  int ServiceControlsOption = 0;
  // How long StopRunningDaemon waits for a running daemon to end.
  int StopWaitMs = 30000;

  bool IsInstalled() const;
  bool IsRunningAsService() const;
  // True on success; errorText says why not.
  bool InstallService(bool interactive, QString* errorText = nullptr);
  bool UninstallService(QString* errorText = nullptr);
  // Before an uninstall: asks the service manager whether the unit is active and
  // stops it, awaiting the stop; then waits up to StopWaitMs for any other daemon of
  // the configuration to release its lock. False, errorText saying why, when the stop
  // failed or a daemon may still run.
  bool StopRunningDaemon(QString* errorText = nullptr);
  // Asks the service manager to stop the service (without waiting for it).
  void StopService();
  // Writes an event-log entry (syslog); type 4 = information, 2 = warning, 1 = error.
  void LogServiceEvent(int type, const QString& text);

  // The unit file path and the text install writes.
  QString UnitPath() const;
  QString UnitText() const;
};

// Tells the service manager that the daemon has started (READY=1 to the socket
// NOTIFY_SOCKET names; the unit is Type=notify), once its signals are handled: a start
// request returns only when a reload can no longer end the daemon. The variable is
// then cleared, so that the programs the daemon runs do not inherit it.
void NotifyServiceReady();

constexpr const char* kServiceMarkerVar = "MVNZ_RUNNING_AS_SERVICE";
// The unit also tells the daemon its service name (for STOPSERVICE).
constexpr const char* kServiceNameVar = "MVNZ_SERVICE_NAME";

}  // namespace mvnz::mvnd
