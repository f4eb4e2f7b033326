// Process list from /proc and the single-instance lock.
#include "platform/process.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/runtimefolder.h"
#include "platform/usersettings.h"

namespace mvnz::process {

QStringList runningExecutables() {
  QStringList out;
  const QStringList ids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& id : ids) {
    bool numeric = false;
    id.toLong(&numeric);
    if (!numeric) continue;
    // Processes of other users (no permission) and ended ones give no link: left out.
    char buf[4096];
    const QByteArray link = QFile::encodeName("/proc/" + id + "/exe");
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
    if (n <= 0) continue;
    out << QFile::decodeName(QByteArray(buf, n));
  }
  return out;
}

namespace {

// The folder of a scope's locks, readied: why it may not be used ("" when it may), and
// whether it is the daemons' folder shared with the service's account.
struct LockFolder {
  QString dir;
  QString why;
  bool shared = false;
};

LockFolder lockFolder(LockScope scope) {
  if (scope == LockScope::Configuration) {
    const QString shared = paths::lockDir();
    // The folders above it are the machine's, passed by the service's account too.
    fileops::makeSharedFolders(QFileInfo(shared).absolutePath());
    if (runtimefolder::prepareLockFolder(shared, true).isEmpty()) return {shared, {}, true};
    const QString own = paths::accountLockDir();
    return {own, runtimefolder::prepareLockFolder(own, true), false};
  }
  const QString dir = paths::userSettingsDir();
  usersettings::prepare();  // root under another account's HOME makes it that account's
  if (runtimefolder::prepareLockFolder(dir, false).isEmpty()) return {dir, {}, false};
  return {paths::runtimeDir(), runtimefolder::prepare(), false};
}

// The process that holds the flock on the file open at fd, from the kernel's list of
// locks (/proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"); 0 when
// none can be seen.
qint64 flockHolder(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return 0;
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly)) return 0;
  const QByteArray id = QStringLiteral("%1:%2:%3")
                            .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                            .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                            .arg(st.st_ino)
                            .toLatin1();
  for (const QByteArray& line : locks.readAll().split('\n')) {
    const QList<QByteArray> f = line.simplified().split(' ');
    // Waiting requests ("1: -> FLOCK ...") hold nothing.
    if (f.size() >= 6 && f[1] == "FLOCK" && f[5] == id) return f[4].toLongLong();
  }
  return 0;
}

}  // namespace

QString daemonLockName(const QString& configPath) {
  const QFileInfo file(configPath);
  QString canonical = file.canonicalFilePath();
  if (canonical.isEmpty()) {
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    canonical = folder.isEmpty() ? file.absoluteFilePath() : paths::join(folder, file.fileName());
  }
  const QByteArray hash =
      QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256);
  return QStringLiteral("mvnd-") + QString::fromLatin1(hash.toHex().left(32));
}

QString daemonFileLockName(const QString& configPath) {
  struct statx sx;
  if (::statx(AT_FDCWD, QFile::encodeName(configPath).constData(), AT_STATX_SYNC_AS_STAT,
              STATX_INO | STATX_BTIME, &sx) != 0)
    return {};
  QString id = QStringLiteral("%1:%2:%3").arg(sx.stx_dev_major).arg(sx.stx_dev_minor).arg(sx.stx_ino);
  if (sx.stx_mask & STATX_BTIME)
    id += QStringLiteral(":%1.%2").arg(sx.stx_btime.tv_sec).arg(sx.stx_btime.tv_nsec);
  const QByteArray hash = QCryptographicHash::hash(id.toLatin1(), QCryptographicHash::Sha256);
  return QStringLiteral("mvnd-file-") + QString::fromLatin1(hash.toHex().left(32));
}

bool ConfigurationLock::lock(const QString& configPath) {
  QStringList names{daemonLockName(configPath)};
  if (const QString file = daemonFileLockName(configPath); !file.isEmpty()) names << file;
  const auto heldAs = [this](const QString& name) {
    return std::find_if(held_.begin(), held_.end(),
                        [&](const auto& l) { return l && l->name() == name; });
  };
  // The new file's locks first; until all are taken, the old ones stay as they are.
  std::vector<std::unique_ptr<InstanceLock>> taken;
  for (const QString& name : names) {
    if (heldAs(name) != held_.end()) continue;
    auto l = std::make_unique<InstanceLock>(name, LockScope::Configuration);
    if (!l->tryLock()) {
      const QString who =
          l->holder() > 0 ? QStringLiteral(" (process %1)").arg(l->holder()) : QString();
      refusal_ = l->error().isEmpty()
                     ? QStringLiteral("another instance of the daemon is running on [%1]%2")
                           .arg(configPath, who)
                     : l->error();
      return false;
    }
    taken.push_back(std::move(l));
  }
  for (const QString& name : names)
    if (const auto kept = heldAs(name); kept != held_.end()) taken.push_back(std::move(*kept));
  refusal_.clear();
  held_ = std::move(taken);  // the old file's other locks are let go only now
  return true;
}

QString ConfigurationLock::beside(const QString& suffix) const {
  for (const auto& l : held_)
    if (l && !l->name().startsWith(QLatin1String("mvnd-file-")))
      return paths::join(QFileInfo(l->path()).path(), l->name() + suffix);
  return {};
}

InstanceLock::InstanceLock(const QString& name, LockScope scope) : name_(name), scope_(scope) {}

InstanceLock::~InstanceLock() { unlock(); }

bool InstanceLock::tryLock() {
  if (fd_ >= 0) return true;
  holder_ = 0;
  const LockFolder folder = lockFolder(scope_);
  path_ = paths::join(folder.dir, name_ + QStringLiteral(".lock"));
  error_ = folder.why;
  if (!error_.isEmpty()) return false;
  // Read-only is enough for a flock: the service's account can take a lock file that
  // root's daemon made in the folder they share. Never through a link, and never
  // blocked by a FIFO someone put in its place.
  const QByteArray native = QFile::encodeName(path_);
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = ::open(native.constData(), kFlags | O_CREAT | O_EXCL, 0600);
  // Whatever the umask, a shared lock file this call made is readable for the other
  // account (no one else can enter its folder).
  if (fd >= 0 && folder.shared) ::fchmod(fd, 0644);
  if (fd >= 0 && scope_ == LockScope::User) usersettings::hand(path_);
  if (fd < 0 && errno == EEXIST) fd = ::open(native.constData(), kFlags);
  if (fd < 0) {
    error_ = QStringLiteral("Lock [%1] not used: %2")
                 .arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error_ = QStringLiteral("Lock [%1] not used: it is not a plain file").arg(path_);
    return false;
  }
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    holder_ = flockHolder(fd);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void InstanceLock::unlock() {
  if (fd_ < 0) return;
  ::close(fd_);  // releases the lock; the file stays, so no one locks a stale name
  fd_ = -1;
}

void raiseDescriptorLimit() {
  struct rlimit lim;
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= lim.rlim_max) return;
  lim.rlim_cur = lim.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &lim);
}

Privileges currentPrivileges() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  Privileges p;
  if (::syscall(SYS_capget, &header, data) != 0) return p;
  const auto has = [&](int cap) { return (data[cap / 32].effective >> (cap % 32)) & 1u; };
  p.leaseAnyFile = has(CAP_LEASE);
  p.seeAllDescriptors = has(CAP_SYS_PTRACE);
  return p;
}

bool isInstanceRunning(const QString& name, LockScope scope) {
  InstanceLock probe(name, scope);
  // A lock that cannot even be opened is held by no one.
  return !probe.tryLock() && probe.error().isEmpty();  // released again when the probe goes
}

}  // namespace mvnz::process
