#include "daemon/service.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <climits>
#include <cstddef>
#include <cstring>

#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace mvnz::mvnd {

namespace {

// Runs the service manager's control program and waits for its end, however long:
// the service manager bounds its own jobs (a stop by the unit's stop timeout). False
// on failure.
bool RunSystemctl(const QStringList& args, QString* errorText) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(paths::systemctlProgram(), args);
  if (!p.waitForStarted(10000)) {
    if (errorText) *errorText = QStringLiteral("cannot run %1").arg(paths::systemctlProgram());
    return false;
  }
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    if (errorText)
      *errorText = QStringLiteral("%1 %2 failed: %3")
                       .arg(paths::systemctlProgram(), args.join(QLatin1Char(' ')),
                            QString::fromLocal8Bit(p.readAll()).trimmed());
    return false;
  }
  return true;
}

// Asks the service manager whether the unit runs ("is-active"), and stops it,
// waiting for the stop, unless it has ended already. False, errorText saying why,
// when the stop failed.
bool StopActiveUnit(const QString& keyName, QString* errorText) {
  const QString unit = keyName + QStringLiteral(".service");
  QProcess p;
  p.start(paths::systemctlProgram(), {QStringLiteral("is-active"), unit});
  p.waitForFinished(-1);
  const QString state = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
  if (p.exitStatus() == QProcess::NormalExit && p.exitCode() != 0 &&
      (state == QLatin1String("inactive") || state == QLatin1String("failed")))
    return true;
  return RunSystemctl({QStringLiteral("stop"), unit}, errorText);
}

bool ValidKeyName(const QString& name) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.@-]+$"));
  return re.match(name).hasMatch();
}

// A control character (a line break above all) ends or breaks a unit line: no value
// of the unit may hold one.
bool HoldsControl(const QString& s) {
  for (QChar c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
  return false;
}

// A text that goes into one unit line: no control characters, and no backslash at its
// end, which would join the next line to it.
bool ValidLineText(const QString& s) {
  return !HoldsControl(s) && !s.endsWith(QLatin1Char('\\'));
}

// "DOMAIN\user" and ".\user" run as "user".
QString UnitUser(const QString& account) {
  const qsizetype at = account.lastIndexOf(QLatin1Char('\\'));
  return at >= 0 ? account.mid(at + 1) : account;
}

// The account is the superuser, whatever its name: no capability set then narrows it.
bool IsSuperuser(const QString& account) {
  const passwd* pw = ::getpwnam(QFile::encodeName(UnitUser(account)).constData());
  return pw && pw->pw_uid == 0;
}

bool NamesAnAccount(const ServiceControl& svc) {
  return !svc.UseLocalSystem && !svc.ServiceAccount.isEmpty() &&
         svc.ServiceAccount.compare(QLatin1String("LocalSystem"), Qt::CaseInsensitive) != 0;
}

// Why the account cannot be the unit's User=; "" when it can: a user name the service
// manager takes as it is (not rewritten, not a number) that exists on this machine.
QString AccountFault(const QString& account) {
  const QString user = UnitUser(account);
  if (user.trimmed().isEmpty())
    return QStringLiteral("the account [%1] names no user").arg(account);
  static const QRegularExpression valid(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]{0,31}$"));
  if (!valid.match(user).hasMatch())
    return QStringLiteral("the account [%1] is not a valid user name").arg(account);
  if (!::getpwnam(QFile::encodeName(user).constData()))
    return QStringLiteral("the account [%1]: there is no user [%2] on this machine")
        .arg(account, user);
  return {};
}

// A value as the unit file reads it back: "%" starts a specifier.
QString Specified(const QString& s) {
  QString v = s;
  return v.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// One quoted word, as the Exec lines and Environment= take it: C escapes for "\" and
// the quote itself, specifiers escaped. "$" stays as it is: Environment= does not
// expand variables, nor does an Exec line in its program path (only in arguments).
QString Quoted(const QString& s) {
  QString q = s;
  q.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
      .replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return Specified(QLatin1Char('"') + q + QLatin1Char('"'));
}

QString DaemonProgram() { return paths::join(paths::appDir(), QStringLiteral("mvnd")); }

// windir as the unit carries it: the service runs in "/", so a relative windir is
// taken from the folder the installation runs in, as this process reads it. "" when
// windir is not set, or is relative where the current folder cannot be named.
QByteArray UnitWindir() {
  const QByteArray windir = qgetenv("windir");
  if (windir.isEmpty() || windir.startsWith('/')) return windir;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return {};
  const QByteArray folder(cwd);
  return folder.endsWith('/') ? folder + windir : folder + '/' + windir;
}

// Why the unit cannot carry this machine's values (the program path, windir); "" when
// it can. The service manager takes no quote, backslash or control character in a
// program's path, whatever the quoting; a value of Environment= holds no control
// character, and is UTF-8 text, as the unit is (other bytes would name another folder).
QString ValueFault() {
  const QString program = DaemonProgram();
  if (HoldsControl(program) || program.contains(QLatin1Char('"')) ||
      program.contains(QLatin1Char('\'')) || program.contains(QLatin1Char('\\')))
    return QStringLiteral("the program folder holds a quote, a backslash or a control character, "
                          "which systemd does not take in a program's path");
  if (fileops::holdsNonUtf8(program))
    return QStringLiteral("the program folder's name is not UTF-8 text, which a unit cannot carry");
  const QByteArray windir = UnitWindir();
  if (windir.isEmpty() && !qEnvironmentVariableIsEmpty("windir"))
    return QStringLiteral("windir [%1] is relative, and the current folder it is relative to "
                          "cannot be named")
        .arg(qEnvironmentVariable("windir"));
  const QString windirText = QString::fromUtf8(windir);
  if (HoldsControl(windirText))
    return QStringLiteral("windir holds a line break or another control character, which a "
                          "unit cannot carry");
  if (windirText.toUtf8() != windir)
    return QStringLiteral("windir is not UTF-8 text, which a unit cannot carry");
  return {};
}

// The service manager's own check of a unit text, where it is installed: the text
// under the unit's name in a temporary folder, "systemd-analyze verify" judged by its
// exit status (it fails on any fault it reports, such as a program that cannot be
// run). Only the unit itself is checked (--recursive-errors=no: the units it names are
// the machine's), and its documentation is a file, not a manual page (--man=no).
bool VerifyUnit(const QString& fileName, const QByteArray& text, QString* errorText) {
  const QString analyze = QStandardPaths::findExecutable(paths::systemdAnalyzeProgram());
  if (analyze.isEmpty()) return true;
  QTemporaryDir dir;
  QFile f(dir.filePath(fileName));
  if (!dir.isValid() || !f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
    if (errorText) *errorText = QStringLiteral("cannot write the unit to check it");
    return false;
  }
  f.close();
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(analyze, {QStringLiteral("verify"), QStringLiteral("--man=no"),
                    QStringLiteral("--recursive-errors=no"), f.fileName()});
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    QString said = QString::fromLocal8Bit(p.readAll()).trimmed();
    said.replace(dir.path() + QLatin1Char('/'), QString());
    said.replace(QLatin1Char('\n'), QStringLiteral("; "));
    if (errorText)
      *errorText = QStringLiteral("the unit does not pass systemd-analyze verify: %1")
                       .arg(said.isEmpty() ? p.errorString() : said);
    return false;
  }
  return true;
}

}  // namespace

QString ServiceControl::UnitPath() const {
  return paths::join(paths::unitDir(), ServiceKeyName + QStringLiteral(".service"));
}

QString ServiceControl::UnitText() const {
  QString t;
  t += QStringLiteral("[Unit]\n");
  t += QStringLiteral("Description=%1\n")
           .arg(Specified(ServiceDisplayName.isEmpty() ? ServiceKeyName : ServiceDisplayName));
  if (!ServiceDescription.isEmpty()) t += QStringLiteral("# %1\n").arg(ServiceDescription);
  t += QStringLiteral("Documentation=%1\n")
           .arg(Specified(QUrl::fromLocalFile(paths::helpFile()).toString(QUrl::FullyEncoded)));
  // Started once the daemon says so (NotifyServiceReady): until then a reload could
  // reach the program before it handles the signal.
  t += QStringLiteral("After=network.target\n\n[Service]\nType=notify\n");
  t += QStringLiteral("ExecStart=%1\n").arg(Quoted(DaemonProgram()));
  // The service manager's reload is the daemon's own (SIGHUP: STOP,RELOAD,START).
  t += QStringLiteral("ExecReload=/bin/kill -HUP $MAINPID\n");
  t += QStringLiteral("Environment=%1=1\n").arg(QLatin1String(kServiceMarkerVar));
  t += QStringLiteral("Environment=%1=%2\n").arg(QLatin1String(kServiceNameVar), ServiceKeyName);
  // The sockets in a folder below /run that the service manager makes for the
  // daemon's account alone, so no other user can make it first.
  const QString runtime = QString::fromLatin1(paths::kServiceRuntimeDir);
  t += QStringLiteral(
           "RuntimeDirectory=%1\nRuntimeDirectoryMode=0700\nEnvironment=MVNZ_RUNTIME_DIR=%2\n")
           .arg(QFileInfo(runtime).fileName(), runtime);
  const QByteArray windir = UnitWindir();
  if (!windir.isEmpty())
    t += QStringLiteral("Environment=%1\n")
             .arg(Quoted(QStringLiteral("windir=") + QString::fromUtf8(windir)));
  // The daemons' own folder (what a daemon keeps of its configuration across runs),
  // which the service manager keeps for the account.
  const QString kept = QString::fromLatin1(paths::kServiceLockDir);
  t += QStringLiteral("StateDirectory=%1\nStateDirectoryMode=0700\n")
           .arg(kept.mid(QStringLiteral("/var/lib/").size()));
  if (NamesAnAccount(*this)) {
    t += QStringLiteral("User=%1\n").arg(UnitUser(ServiceAccount));
    // Only the capability to take a file lease, which tells the daemon whether another
    // user's process holds a file open; the superuser keeps all of its own.
    if (!IsSuperuser(ServiceAccount))
      t += QStringLiteral("AmbientCapabilities=CAP_LEASE\nCapabilityBoundingSet=CAP_LEASE\n");
  }
  // Only what cannot keep the daemon from the folders its jobs name is restricted.
  t += QStringLiteral(
      "NoNewPrivileges=yes\nRestart=on-failure\nKillSignal=SIGTERM\n\n[Install]\n"
      "WantedBy=multi-user.target\n");
  return t;
}

bool ServiceControl::IsInstalled() const {
  return ValidKeyName(ServiceKeyName) && QFile::exists(UnitPath());
}

bool ServiceControl::IsRunningAsService() const { return qgetenv(kServiceMarkerVar) == "1"; }

bool ServiceControl::InstallService(bool /*interactive*/, QString* errorText) {
  if (!ValidKeyName(ServiceKeyName)) {
    if (errorText) *errorText = QStringLiteral("invalid service name [%1]").arg(ServiceKeyName);
    return false;
  }
  if (NamesAnAccount(*this)) {
    if (const QString why = AccountFault(ServiceAccount); !why.isEmpty()) {
      if (errorText) *errorText = why;
      return false;
    }
  }
  if (!ValidLineText(ServiceDisplayName) || !ValidLineText(ServiceAccount) ||
      !ValidLineText(ServiceDescription)) {
    if (errorText)
      *errorText = QStringLiteral("a service setting holds a line break or ends in a backslash");
    return false;
  }
  if (const QString why = ValueFault(); !why.isEmpty()) {
    if (errorText) *errorText = why;
    return false;
  }
  const QByteArray text = UnitText().toUtf8();
  if (!VerifyUnit(QFileInfo(UnitPath()).fileName(), text, errorText)) return false;
  fileops::makeFolders(paths::unitDir());
  QSaveFile f(UnitPath());
  // The unit says what runs as root: only root may change it, whatever the umask.
  if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(fileops::createPermissions(0644)) ||
      f.write(text) < 0 || !f.commit()) {
    if (errorText)
      *errorText = QStringLiteral("cannot write %1: %2").arg(UnitPath(), f.errorString());
    return false;
  }
  const QString unit = ServiceKeyName + QStringLiteral(".service");
  bool ok = RunSystemctl({QStringLiteral("daemon-reload")}, errorText);
  // Disabled: masked, so nothing can start it, not even by hand. Any other mode first
  // undoes a mask an earlier Disabled install may have left.
  const QString maskVerb =
      ServiceStartMode == 2 ? QStringLiteral("mask") : QStringLiteral("unmask");
  if (ok) ok = RunSystemctl({maskVerb, unit}, errorText);
  if (ok && ServiceStartMode == 0) ok = RunSystemctl({QStringLiteral("enable"), unit}, errorText);
  if (!ok) {
    // A failed install leaves nothing behind, so that a retry installs again.
    QFile::remove(UnitPath());
    RunSystemctl({QStringLiteral("daemon-reload")}, nullptr);
  }
  return ok;
}

bool ServiceControl::UninstallService(QString* errorText) {
  if (!IsInstalled()) {
    if (errorText) *errorText = QStringLiteral("service [%1] is not installed").arg(ServiceKeyName);
    return false;
  }
  const QString unit = ServiceKeyName + QStringLiteral(".service");
  if (!RunSystemctl({QStringLiteral("unmask"), unit}, errorText) ||
      !RunSystemctl({QStringLiteral("disable"), unit}, errorText))
    return false;
  if (!QFile::remove(UnitPath())) {
    if (errorText) *errorText = QStringLiteral("cannot remove %1").arg(UnitPath());
    return false;
  }
  return RunSystemctl({QStringLiteral("daemon-reload")}, errorText);
}

bool ServiceControl::StopRunningDaemon(QString* errorText) {
  // The service manager knows whether its service runs, whatever folder this caller's
  // environment names: an active unit is stopped, and the stop awaited, first.
  if (ValidKeyName(ServiceKeyName) && !StopActiveUnit(ServiceKeyName, errorText)) return false;
  // A daemon of this configuration started outside the service manager keeps its lock.
  QElapsedTimer waited;
  waited.start();
  while (process::daemonOn(paths::configFile())) {
    if (waited.elapsed() >= StopWaitMs) {
      if (errorText) *errorText = QStringLiteral("the daemon is still running");
      return false;
    }
    QThread::msleep(100);
  }
  return true;
}

void ServiceControl::StopService() {
  // Under our unit the name comes from the unit's environment. The stop arrives back
  // as SIGTERM, so the request does not wait for it.
  QString name = ServiceKeyName;
  if (name.isEmpty()) name = QString::fromLocal8Bit(qgetenv(kServiceNameVar));
  if (!ValidKeyName(name)) return;
  QProcess::startDetached(
      paths::systemctlProgram(),
      {QStringLiteral("stop"), QStringLiteral("--no-block"), name + QStringLiteral(".service")});
}

void NotifyServiceReady() {
  const QByteArray path = qgetenv("NOTIFY_SOCKET");
  qunsetenv("NOTIFY_SOCKET");
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  if (path.isEmpty() || size_t(path.size()) >= sizeof addr.sun_path) return;
  std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
  if (addr.sun_path[0] == '@') addr.sun_path[0] = '\0';  // an abstract socket
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  static constexpr char kReady[] = "READY=1";
  ::sendto(fd, kReady, sizeof kReady - 1, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr),
           socklen_t(offsetof(sockaddr_un, sun_path) + size_t(path.size())));
  ::close(fd);
}

void ServiceControl::LogServiceEvent(int type, const QString& text) {
  const int priority = type == 1 ? LOG_ERR : (type == 2 ? LOG_WARNING : LOG_INFO);
  openlog("mvnd", LOG_PID, LOG_DAEMON);
  syslog(priority, "%s", text.toUtf8().constData());
  closelog();
}

}  // namespace mvnz::mvnd
