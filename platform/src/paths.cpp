#include "platform/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/fileops.h"

namespace mvnz::paths {
namespace {

QString env(const char* name) { return qEnvironmentVariable(name); }

QString xdgConfigHome() {
  QString v = env("XDG_CONFIG_HOME");
  if (!v.isEmpty()) return v;
  return join(QDir::homePath(), ".config");
}

}  // namespace

QString join(const QString& a, const QString& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  const bool aSlash = a.endsWith('/');
  const bool bSlash = b.startsWith('/');
  if (aSlash && bSlash) return a + b.mid(1);
  if (aSlash || bSlash) return a + b;
  return a + '/' + b;
}

QString blankNameFault(const QString& path) {
  const QString first = path.section(QLatin1Char('/'), 0, 0);
  if (first.isEmpty() || !first.trimmed().isEmpty()) return {};
  return QStringLiteral("A name of blanks alone names no folder or file");
}

QString windowsDir() {
  // Its bytes kept without loss: the configuration file is found, opened and locked by
  // exactly the folder named, whatever encoding the program that made it used.
  QString v = fileops::decodeName(qgetenv("windir"));
  return v.isEmpty() ? QStringLiteral("/etc/mervanezuri") : v;
}

QString configFile() { return join(windowsDir(), QStringLiteral("MVNZuri.ini")); }

QString programFile() {
  char buf[PATH_MAX + 1];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  QByteArray path(buf, n);
  // A program file replaced while it runs (an upgrade) is named so by the kernel.
  static constexpr char kDeleted[] = " (deleted)";
  struct stat st;
  if (path.endsWith(kDeleted) && ::lstat(path.constData(), &st) != 0)
    path.chop(sizeof kDeleted - 1);
  return fileops::decodeName(path);
}

QString appDir() {
  const QString program = programFile();
  const qsizetype slash = program.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QDir::currentPath();
  return slash == 0 ? QStringLiteral("/") : program.left(slash);
}

QString bundledDir(Bundled which, const QString& programFolder) {
  struct Place {
    const char* beside;     // name in the build tree's program folder
    const char* installed;  // relative to the installed program folder
  };
  static constexpr Place kPlaces[] = {
      {"Plugins", MVNZ_BIN_TO_PLUGINS},
      {"help", MVNZ_BIN_TO_DATA "/help"},
      {"credits", MVNZ_BIN_TO_DATA "/credits"},
      {"Icons", MVNZ_BIN_TO_DATA "/Icons"},
  };
  const Place& place = kPlaces[static_cast<int>(which)];
  const QString beside = join(programFolder, QLatin1String(place.beside));
  // Looked at by its bytes: a program folder whose name is not UTF-8 text has its own.
  struct stat st;
  if (::stat(fileops::encodeName(beside).constData(), &st) == 0 && S_ISDIR(st.st_mode))
    return beside;
  return QDir::cleanPath(join(programFolder, QLatin1String(place.installed)));
}

QString pluginDir() { return bundledDir(Bundled::Plugins); }

QString helpFile() { return join(bundledDir(Bundled::Help), "index.html"); }

QString machineRegistryDir() {
  const QString v = env("MVNZ_REGISTRY_DIR");
  return v.isEmpty() ? QStringLiteral("/var/lib/mervanezuri/registry") : v;
}

QString userRegistryDir() { return join(xdgConfigHome(), "mervanezuri/registry"); }

namespace {

// Whether this process is denied writing into folder, or making it: the nearest
// existing folder decides. Anything else in the way is no denial (a write there fails).
bool deniedWriting(const QString& folder) {
  QString at = QDir::cleanPath(QDir(folder).absolutePath());
  for (;;) {
    const QByteArray native = fileops::encodeName(at);
    struct stat st;
    if (::stat(native.constData(), &st) == 0) {
      if (!S_ISDIR(st.st_mode) || ::faccessat(AT_FDCWD, native.constData(), W_OK | X_OK, AT_EACCESS) == 0)
        return false;
      return errno == EACCES || errno == EPERM || errno == EROFS;
    }
    if (errno != ENOENT || at == QLatin1String("/")) return errno == EACCES;
    at = QFileInfo(at).absolutePath();
  }
}

}  // namespace

QString registryDir() {
  const QString machine = machineRegistryDir();
  return deniedWriting(machine) ? userRegistryDir() : machine;
}

QString userSettingsDir() { return join(xdgConfigHome(), "mervanezuri"); }

namespace {

// Whether folder is a folder (a link followed) owned by the effective user.
bool ownFolder(const QString& folder) {
  struct stat st;
  return !folder.isEmpty() && ::stat(fileops::encodeName(folder).constData(), &st) == 0 &&
         S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// The runtime folder when MVNZ_RUNTIME_DIR does not name one. A user's own folders come
// before the shared temporary folder, where anyone could make the name first.
QString defaultRuntimeDir() {
  const QString xdg = env("XDG_RUNTIME_DIR");
  if (!xdg.isEmpty()) return join(xdg, "mervanezuri");
  if (::geteuid() == 0) return QString::fromLatin1(kServiceRuntimeDir);
  const QString state = env("XDG_STATE_HOME");
  if (state.startsWith('/')) return join(state, "mervanezuri/run");
  const QString home = QDir::homePath();
  if (ownFolder(home)) return join(home, ".local/state/mervanezuri/run");
  return join(QDir::tempPath(), QStringLiteral("mervanezuri-%1").arg(::geteuid()));
}

}  // namespace

QString runtimeDir() {
  QString dir = env("MVNZ_RUNTIME_DIR");
  if (dir.isEmpty()) dir = defaultRuntimeDir();
  while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
  // Only a missing folder is made here (private from the start); whether an existing
  // one may be used is runtimefolder::prepare()'s question.
  const QByteArray native = fileops::encodeName(dir);
  struct stat st;
  if (::lstat(native.constData(), &st) != 0 && errno == ENOENT) {
    fileops::makeFolders(QFileInfo(dir).absolutePath());
    ::mkdir(native.constData(), 0700);
  }
  return dir;
}

QString lockDir() {
  const QString v = env("MVNZ_LOCK_DIR");
  return v.isEmpty() ? QString::fromLatin1(kServiceLockDir) : v;
}

QString accountLockDir() {
  const uid_t uid = ::geteuid();
  QString v = env("MVNZ_LOCK_DIR");
  while (v.size() > 1 && v.endsWith(QLatin1Char('/'))) v.chop(1);
  if (!v.isEmpty()) return QStringLiteral("%1-%2").arg(v).arg(uid);
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir) {
    const QString home = QFile::decodeName(found->pw_dir);
    if (home.startsWith(QLatin1Char('/')) && ownFolder(home))
      return join(home, ".local/state/mervanezuri/lock");
  }
  return QStringLiteral("/tmp/mervanezuri-lock-%1").arg(uid);
}

QString unitDir() {
  QString v = env("MVNZ_UNIT_DIR");
  // Not /etc/systemd/system: that is where a mask goes, and a unit file there cannot be
  // masked.
  return v.isEmpty() ? QStringLiteral("/usr/local/lib/systemd/system") : v;
}

QString systemctlProgram() {
  QString v = env("MVNZ_SYSTEMCTL");
  return v.isEmpty() ? QStringLiteral("systemctl") : v;
}

QString systemdAnalyzeProgram() {
  QString v = env("MVNZ_SYSTEMD_ANALYZE");
  return v.isEmpty() ? QStringLiteral("systemd-analyze") : v;
}

}  // namespace mvnz::paths
