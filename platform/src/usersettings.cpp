#include "platform/usersettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/fileops.h"
#include "platform/paths.h"

namespace mvnz::usersettings {

namespace {

struct Account {
  uid_t uid;
  gid_t gid;
};

QString userText(uid_t uid) {
  const passwd* pw = ::getpwuid(uid);
  return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

// The nearest folder at or above path that exists (links followed), with its facts.
QString nearestExisting(QString path, struct stat* st) {
  path = QDir::cleanPath(QDir(path).absolutePath());
  while (::stat(QFile::encodeName(path).constData(), st) != 0) {
    if (errno != ENOENT || path == QLatin1String("/")) return {};
    path = QFileInfo(path).absolutePath();
  }
  return path;
}

// The account whose settings root writes: the owner of the configuration home the
// settings folder lies in, when that is not root; or, for a home root made itself,
// the account sudo was called by when the folder lies in that account's home folder.
std::optional<Account> otherAccount() {
  if (::geteuid() != 0) return std::nullopt;
  struct stat st {};
  const QString above = nearestExisting(QFileInfo(paths::userSettingsDir()).path(), &st);
  if (above.isEmpty()) return std::nullopt;
  if (st.st_uid != 0) return Account{st.st_uid, st.st_gid};
  bool ok = false;
  const uint sudoUid = qEnvironmentVariable("SUDO_UID").toUInt(&ok);
  if (!ok || sudoUid == 0) return std::nullopt;
  const passwd* pw = ::getpwuid(sudoUid);
  if (!pw || !pw->pw_dir) return std::nullopt;
  const QString home = QDir::cleanPath(QString::fromLocal8Bit(pw->pw_dir));
  if (home == QLatin1String("/") || !(above + QLatin1Char('/')).startsWith(home + QLatin1Char('/')))
    return std::nullopt;
  return Account{pw->pw_uid, pw->pw_gid};
}

// Gives what root owns at name in the folder open at dir (a file only with one name).
void giveEntry(int dir, const char* name, const Account& a) {
  struct stat st {};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != 0) return;
  if (!S_ISDIR(st.st_mode) && !(S_ISREG(st.st_mode) && st.st_nlink == 1)) return;
  (void)::fchownat(dir, name, a.uid, a.gid, AT_SYMLINK_NOFOLLOW);
}

// Gives the settings folder, and path when it stands directly in it, to the account.
void handTo(const Account& account, const QString& path) {
  const QString dir = paths::userSettingsDir();
  const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == 0) (void)::fchown(fd, account.uid, account.gid);
  const QFileInfo entry(QDir::cleanPath(path));
  if (QDir::cleanPath(entry.path()) == QDir::cleanPath(dir))
    giveEntry(fd, QFile::encodeName(entry.fileName()).constData(), account);
  ::close(fd);
}

// Why this process may not use path with the access asked; "" when it may.
QString denied(const QString& path, int how, const char* what) {
  const QByteArray native = QFile::encodeName(path);
  if (::faccessat(AT_FDCWD, native.constData(), how, AT_EACCESS) == 0) return {};
  const int error = errno;
  struct stat st {};
  const QString owner = ::stat(native.constData(), &st) == 0 && st.st_uid != ::geteuid()
                            ? QStringLiteral(", which belongs to %1").arg(userText(st.st_uid))
                            : QString();
  return QStringLiteral("the %1 [%2]%3 cannot be used (%4)")
      .arg(QLatin1String(what), path, owner, QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace

QString fault() {
  const QString dir = paths::userSettingsDir();
  const QFileInfo folder(dir);
  if (!folder.exists()) {
    struct stat st {};
    const QString above = nearestExisting(folder.path(), &st);
    return above.isEmpty() ? QString() : denied(above, W_OK | X_OK, "folder");
  }
  if (QString why = denied(dir, R_OK | W_OK | X_OK, "folder"); !why.isEmpty()) return why;
  for (const char* name : {"MervaneZuri.ini", "registry", "kept"}) {
    const QString path = paths::join(dir, QLatin1String(name));
    if (!QFileInfo::exists(path)) continue;
    const bool isFolder = QFileInfo(path).isDir();
    if (QString why = denied(path, isFolder ? R_OK | W_OK | X_OK : R_OK | W_OK, isFolder ? "folder" : "file");
        !why.isEmpty())
      return why;
  }
  return {};
}

bool prepare() {
  const QString dir = paths::userSettingsDir();
  const std::optional<Account> account = otherAccount();  // before a home is made
  QStringList made;  // the levels this call made, the configuration home among them
  const bool ok = fileops::makeFolders(dir, [&made](const QString& level) {
                    QFile::setPermissions(level, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner);
                    made << level;
                  }).ok();
  if (!account) return ok;
  for (const QString& level : made) {
    const int fd = ::open(QFile::encodeName(level).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    (void)::fchown(fd, account->uid, account->gid);
    ::close(fd);
  }
  handTo(*account, dir);
  return ok;
}

void hand(const QString& path) {
  if (const std::optional<Account> account = otherAccount()) handTo(*account, path);
}

}  // namespace mvnz::usersettings
