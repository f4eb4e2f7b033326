#include "platform/usersettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "fd.h"
#include "pathwalk.h"
#include "platform/fileops.h"
#include "platform/paths.h"

namespace mvnz::usersettings {

namespace {

const QByteArray kFileName = QByteArrayLiteral("MervaneZuri.ini");

struct Account {
  uid_t uid;
  gid_t gid;
};

QString userText(uid_t uid) {
  const passwd* pw = ::getpwuid(uid);
  return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

QString errorText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

// The nearest level at or above path that exists (the last one not followed, so a link
// there is the link itself), with its facts.
QString nearestExisting(QString path, struct stat* st) {
  path = QDir::cleanPath(QDir(path).absolutePath());
  while (::lstat(QFile::encodeName(path).constData(), st) != 0) {
    if (errno != ENOENT || path == QLatin1String("/")) return {};
    path = QFileInfo(path).absolutePath();
  }
  return path;
}

// The account whose settings root reads and writes: the owner of the configuration
// home the settings folder lies in, when that is not root; or, for a home of root's,
// the account sudo was called by when the folder lies in that account's home folder.
std::optional<Account> otherAccount() {
  if (::geteuid() != 0) return std::nullopt;
  struct stat st {};
  const QString above = nearestExisting(QFileInfo(paths::userSettingsDir()).path(), &st);
  if (above.isEmpty()) return std::nullopt;
  if (st.st_uid != 0) {
    const passwd* pw = ::getpwuid(st.st_uid);
    return Account{st.st_uid, pw ? pw->pw_gid : st.st_gid};
  }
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

// While it lives, the calling thread reaches files as account: its file-system user and
// group, and that group alone as its groups (raw system calls, which change the calling
// thread only; the C library's wrappers would change every thread). Root's file
// capabilities are off meanwhile, so nothing the account may not reach is reached.
class ActingAs {
 public:
  explicit ActingAs(const Account& account) {
    const int count = ::getgroups(0, nullptr);
    groups_.resize(size_t(count > 0 ? count : 0));
    if (count > 0 && ::getgroups(count, groups_.data()) != count) return;
    if (::syscall(SYS_setgroups, 1, &account.gid) != 0) return;
    groupsSet_ = true;
    gid_ = gid_t(::setfsgid(account.gid));
    uid_ = uid_t(::setfsuid(account.uid));
    // setfsuid tells no failure: asking again shows what holds.
    ok_ = uid_t(::setfsuid(uid_t(-1))) == account.uid && gid_t(::setfsgid(gid_t(-1))) == account.gid;
  }
  ~ActingAs() {
    ::setfsuid(uid_);
    ::setfsgid(gid_);
    if (groupsSet_) ::syscall(SYS_setgroups, groups_.size(), groups_.data());
  }
  ActingAs(const ActingAs&) = delete;
  ActingAs& operator=(const ActingAs&) = delete;
  bool ok() const { return ok_; }

 private:
  std::vector<gid_t> groups_;
  bool groupsSet_ = false;
  bool ok_ = false;
  uid_t uid_ = ::geteuid();
  gid_t gid_ = ::getegid();
};

// Runs work(uid) as the account whose folder it is (see otherAccount), uid being the
// account the files are reached as; what work returns, or why it could not be run so.
template <class Work>
QString acting(Work work) {
  const std::optional<Account> account = otherAccount();
  if (!account) return work(::geteuid());
  const ActingAs as(*account);
  if (!as.ok())
    return QStringLiteral("the settings of %1 cannot be reached as that user").arg(userText(account->uid));
  return work(account->uid);
}

QString cannotUse(const char* what, const QString& path, uid_t owner, uid_t as, const QString& why) {
  const QString whose = owner != as ? QStringLiteral(", which belongs to %1,").arg(userText(owner)) : QString();
  return QStringLiteral("the %1 [%2]%3 cannot be used (%4)").arg(QLatin1String(what), path, whose, why);
}

// Why the thread may not use what the O_PATH descriptor fd (at path) names with the
// access asked; "" when it may.
QString denied(int fd, const QString& path, int how, const char* what, uid_t as) {
  if (::faccessat(fd, "", how, AT_EACCESS | AT_EMPTY_PATH) == 0) return {};
  const int error = errno;
  struct stat st {};
  const uid_t owner = ::fstat(fd, &st) == 0 ? st.st_uid : as;
  return cannotUse(what, path, owner, as, errorText(error));
}

// Why the settings folder, not there yet, cannot be made: the nearest folder above it
// does not take it; "" when it does.
QString unmakeable(uid_t as) {
  QString above = paths::userSettingsDir();
  for (;;) {
    above = QFileInfo(above).path();
    fileops::Outcome refusal;
    const Fd fd(fileops::walk::openFolder(fileops::encodeName(above), fileops::walk::Make::None, {}, &refusal));
    if (fd.fd >= 0) return denied(fd.fd, above, W_OK | X_OK, "folder", as);
    if (refusal.status != fileops::Status::TargetFolderMissing || above == QLatin1String("/"))
      return refusal.status == fileops::Status::UntrustedLink ? refusal.errorText : QString();
  }
}

// The settings folder opened (O_PATH) along the rule for links, made (0700 each level
// made) when make; -1 with *why otherwise, *missing telling a folder not there.
int openFolder(bool make, QString* why, bool* missing = nullptr) {
  const QString dir = paths::userSettingsDir();
  fileops::Outcome refusal = make ? fileops::makePrivateFolders(dir) : fileops::Outcome{};
  int error = 0;
  const int fd = refusal.ok() ? fileops::walk::openFolder(fileops::encodeName(dir), fileops::walk::Make::None, {},
                                                          &refusal, &error)
                              : -1;
  if (fd >= 0) return fd;
  if (missing) *missing = refusal.status == fileops::Status::TargetFolderMissing;
  *why = refusal.status == fileops::Status::UntrustedLink
             ? refusal.errorText
             : QStringLiteral("the folder [%1] cannot be used (%2)").arg(dir, error ? errorText(error) : refusal.errorText);
  return -1;
}

// The settings file as found in the folder open at dir.
struct Found {
  bool exists = false;
  bool link = false;  // a link (of root's or this account's) stands at its name
  struct stat st {};
  QByteArray bytes;
};

// Reads the settings file in the folder open at dir: a plain file with one name
// reached along the rule for links, never waiting on what is no plain file. Why it
// cannot be used, "" when it was read or is not there.
QString readFile(int dir, uid_t as, Found* found) {
  const QString path = file();
  fileops::Outcome refusal;
  int error = 0;
  const Fd fd(fileops::walk::openEntry(dir, kFileName, fileops::encodeName(paths::userSettingsDir()),
                                       O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, &refusal, &error));
  if (fd.fd < 0) {
    if (refusal.status == fileops::Status::UntrustedLink) return refusal.errorText;
    if (error == ENOENT) return {};
    struct stat st {};
    const uid_t owner = ::fstatat(dir, kFileName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_uid : as;
    return cannotUse("file", path, owner, as, errorText(error));
  }
  struct stat entry {};
  if (::fstat(fd.fd, &found->st) != 0 || ::fstatat(dir, kFileName.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
    return cannotUse("file", path, as, as, errorText(errno));
  if (!S_ISREG(found->st.st_mode))
    return cannotUse("file", path, found->st.st_uid, as, QStringLiteral("it is no plain file"));
  if (found->st.st_nlink > 1)
    return cannotUse("file", path, found->st.st_uid, as,
                     QStringLiteral("it has %1 names, another account may hold one").arg(found->st.st_nlink));
  found->exists = true;
  found->link = S_ISLNK(entry.st_mode);
  if (const int e = fileops::readFromStart(fd.fd, &found->bytes))
    return cannotUse("file", path, found->st.st_uid, as, errorText(e));
  return {};
}

// As readFile, for a file to write back: one of another account's is not.
QString readOwnFile(int dir, uid_t as, Found* found) {
  if (QString why = readFile(dir, as, found); !why.isEmpty()) return why;
  if (found->exists && found->st.st_uid != as)
    return cannotUse("file", file(), found->st.st_uid, as, QStringLiteral("it is not this user's"));
  return {};
}

// The file behind a link (root's or this account's) is written in place; it is the
// file read, or nothing is written. A write failing part way puts the bytes read back.
int writeThroughLink(int dir, const Found& old, const QByteArray& bytes) {
  fileops::Outcome refusal;
  int error = 0;
  const Fd fd(fileops::walk::openEntry(dir, kFileName, fileops::encodeName(paths::userSettingsDir()),
                                       O_WRONLY | O_NONBLOCK | O_NOCTTY, 0, &refusal, &error));
  if (fd.fd < 0) return error ? error : ELOOP;
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0) return errno;
  if (st.st_dev != old.st.st_dev || st.st_ino != old.st.st_ino) return ESTALE;
  int back = 0;
  return fileops::overwriteKeeping(fd.fd, bytes, old.bytes, &back);
}

// A new file with bytes, renamed over the file's name in the folder open at dir; it
// takes the old file's mode, or 0600. 0 or an errno.
int replace(int dir, const Found& old, const QByteArray& bytes) {
  QByteArray temp;
  Fd out(fileops::openTemporaryAt(dir, QString::fromLatin1(kFileName), &temp, 0600));
  if (out.fd < 0) return errno;
  const mode_t mode = old.exists ? old.st.st_mode & 07777 : 0600;
  int error = ::fchmod(out.fd, mode) == 0 ? fileops::overwrite(out.fd, bytes) : errno;
  if (!error && ::renameat(dir, temp.constData(), dir, kFileName.constData()) != 0) error = errno;
  if (error) {
    ::unlinkat(dir, temp.constData(), 0);
    return error;
  }
  const Fd folder(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder.fd >= 0 && ::fsync(folder.fd) == 0 ? 0 : errno;
}

// Hands a QSettings on a private copy of bytes to use; the bytes it leaves in *after.
QString throughSettings(const QByteArray& bytes, const std::function<void(QSettings&)>& use,
                        QByteArray* after = nullptr) {
  const QTemporaryDir scratch;
  if (!scratch.isValid()) return QStringLiteral("no private folder for the settings: ") + scratch.errorString();
  const QString copy = scratch.filePath(QString::fromLatin1(kFileName));
  QFile out(copy);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush())
    return QStringLiteral("cannot copy the settings to [%1]: %2").arg(copy, out.errorString());
  out.close();
  {
    QSettings settings(copy, QSettings::IniFormat);
    use(settings);
    settings.sync();
    if (settings.status() != QSettings::NoError)
      return QStringLiteral("the settings cannot be written to [%1]").arg(copy);
  }
  if (!after) return {};
  QFile in(copy);
  if (!in.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read [%1]: %2").arg(copy, in.errorString());
  *after = in.readAll();
  return {};
}

}  // namespace

QString file() { return paths::join(paths::userSettingsDir(), QString::fromLatin1(kFileName)); }

QString fault() {
  return acting([](uid_t as) -> QString {
    QString why;
    bool missing = false;
    const Fd dir(openFolder(false, &why, &missing));
    if (dir.fd < 0) return missing ? unmakeable(as) : why;
    if (QString no = denied(dir.fd, paths::userSettingsDir(), R_OK | W_OK | X_OK, "folder", as); !no.isEmpty())
      return no;
    Found found;
    if (QString no = readOwnFile(dir.fd, as, &found); !no.isEmpty()) return no;
    for (const char* name : {"registry", "kept"}) {
      const QString path = paths::join(paths::userSettingsDir(), QLatin1String(name));
      fileops::Outcome refusal;
      int error = 0;
      const Fd sub(fileops::walk::openEntry(dir.fd, name, fileops::encodeName(paths::userSettingsDir()),
                                            O_PATH | O_DIRECTORY, 0, &refusal, &error));
      if (sub.fd < 0 && refusal.status == fileops::Status::UntrustedLink) return refusal.errorText;
      if (sub.fd < 0 && error != ENOENT) return cannotUse("folder", path, as, as, errorText(error));
      if (sub.fd >= 0)
        if (QString no = denied(sub.fd, path, R_OK | W_OK | X_OK, "folder", as); !no.isEmpty()) return no;
    }
    return {};
  });
}

QString read(const std::function<void(QSettings&)>& look) {
  return acting([&look](uid_t as) -> QString {
    QString why;
    bool missing = false;
    const Fd dir(openFolder(false, &why, &missing));
    Found found;
    if (dir.fd >= 0) why = readFile(dir.fd, as, &found);
    if (dir.fd < 0 && missing) why.clear();
    if (!why.isEmpty()) return why;
    return throughSettings(found.bytes, look);
  });
}

QString write(const std::function<void(QSettings&)>& change) {
  return acting([&change](uid_t as) -> QString {
    QString why;
    const Fd dir(openFolder(true, &why));
    if (dir.fd < 0) return why;
    Found found;
    if (why = readOwnFile(dir.fd, as, &found); !why.isEmpty()) return why;
    QByteArray bytes;
    if (why = throughSettings(found.bytes, change, &bytes); !why.isEmpty()) return why;
    if (found.exists && bytes == found.bytes) return {};
    const int error = found.link ? writeThroughLink(dir.fd, found, bytes) : replace(dir.fd, found, bytes);
    return error ? cannotUse("file", file(), as, as, errorText(error)) : QString();
  });
}

void hand(const QString& path) {
  const std::optional<Account> account = otherAccount();
  if (!account || QDir::cleanPath(QFileInfo(path).path()) != QDir::cleanPath(paths::userSettingsDir())) return;
  QString why;
  const Fd dir(openFolder(false, &why));
  if (dir.fd < 0) return;
  const Fd entry(::openat(dir.fd, QFile::encodeName(QFileInfo(path).fileName()).constData(),
                          O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (entry.fd < 0 || ::fstat(entry.fd, &st) != 0 || st.st_uid != 0 || !S_ISDIR(st.st_mode)) return;
  (void)::fchownat(entry.fd, "", account->uid, account->gid, AT_EMPTY_PATH);
}

}  // namespace mvnz::usersettings
