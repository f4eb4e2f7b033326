// The single-instance locks: names of abstract local sockets, which every account of
// the machine sees alike, and the daemons' lock on a configuration file.
#include <dirent.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/runtimefolder.h"

namespace mvnz::process {

namespace {

QString errnoText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

QString hashText(const QByteArray& key) {
  return QString::fromLatin1(
      QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
}

// Every lock's socket name: the programs' prefix and the lock's name.
QByteArray abstractName(const QString& name) { return "mervanezuri/" + name.toUtf8(); }

// The lines of a table of the kernel's in /proc, each split at its blanks.
QList<QList<QByteArray>> procTable(const char* path) {
  QList<QList<QByteArray>> rows;
  QFile table(QString::fromLatin1(path));
  if (!table.open(QIODevice::ReadOnly)) return rows;
  for (const QByteArray& line : table.readAll().split('\n')) rows << line.simplified().split(' ');
  return rows;
}

// The inode of the socket bound to an abstract name, from the kernel's table of local
// sockets (which every account may read; "Num RefCount Protocol Flags Type St Inode
// @name"); 0 when none is.
quint64 boundSocket(const QByteArray& name) {
  const QByteArray shown = '@' + name;
  for (const auto& f : procTable("/proc/net/unix"))
    if (f.size() >= 8 && f[7] == shown) return f[6].toULongLong();
  return 0;
}

// The process that holds a flock on the inode (dev, ino), from the kernel's list of
// locks, which every account may read ("1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0
// EOF"; waiting requests, "1: -> FLOCK ...", hold nothing). None when no flock is held.
std::optional<qint64> flockHolder(dev_t dev, quint64 ino) {
  const QByteArray id = QStringLiteral("%1:%2:%3")
                            .arg(major(dev), 2, 16, QLatin1Char('0'))
                            .arg(minor(dev), 2, 16, QLatin1Char('0'))
                            .arg(ino)
                            .toLatin1();
  for (const auto& f : procTable("/proc/locks"))
    if (f.size() >= 6 && f[1] == "FLOCK" && f[5] == id) return f[4].toLongLong();
  return std::nullopt;
}

// The device of the sockets' file system, as the list of locks names it.
dev_t socketDevice() {
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  struct stat st = {};
  if (fd >= 0) {
    ::fstat(fd, &st);
    ::close(fd);
  }
  return st.st_dev;
}

// A process with a descriptor of the file (dev, ino) open, among those whose
// descriptors this process may see; 0 when none is.
qint64 processHolding(dev_t dev, quint64 ino) {
  const auto holds = [&](DIR* fds) {
    struct stat st;
    while (const dirent* f = ::readdir(fds))
      if (::fstatat(::dirfd(fds), f->d_name, &st, 0) == 0 && st.st_dev == dev && st.st_ino == ino)
        return true;
    return false;
  };
  DIR* procs = ::opendir("/proc");
  if (!procs) return 0;
  qint64 found = 0;
  while (const dirent* p = ::readdir(procs)) {
    bool numeric = false;
    const qint64 pid = QByteArray(p->d_name).toLongLong(&numeric);
    DIR* fds = numeric ? ::opendir(QByteArray("/proc/" + QByteArray(p->d_name) + "/fd").constData())
                       : nullptr;
    if (!fds) continue;  // ended, or another user's process this one may not see
    const bool hit = pid != ::getpid() && holds(fds);
    ::closedir(fds);
    if (hit) {
      found = pid;
      break;
    }
  }
  ::closedir(procs);
  return found;
}

// The account a process runs as (its effective user, /proc/<pid>/status); -1 when it
// cannot be seen.
qint64 processAccount(qint64 pid) {
  const QByteArray path = "/proc/" + QByteArray::number(pid) + "/status";
  for (const auto& f : procTable(path.constData()))
    if (f.size() >= 3 && f[0] == "Uid:") return f[2].toLongLong();
  return -1;
}

// The account that made the local socket of inode ino, asked of the kernel's socket
// monitoring (sock_diag), which answers every account; -1 when it cannot be asked.
qint64 socketOwner(quint64 ino) {
  const int nl = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return -1;
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } ask = {};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST;
  ask.request.sdiag_family = AF_UNIX;
  ask.request.udiag_states = ~0u;
  ask.request.udiag_ino = quint32(ino);
  ask.request.udiag_show = UDIAG_SHOW_UID;
  ask.request.udiag_cookie[0] = ask.request.udiag_cookie[1] = ~0u;  // any socket of that inode
  sockaddr_nl kernel = {};
  kernel.nl_family = AF_NETLINK;
  alignas(nlmsghdr) char answer[4096];
  ssize_t n = -1;
  if (::sendto(nl, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
      ssize_t(sizeof ask))
    n = ::recv(nl, answer, sizeof answer, 0);
  ::close(nl);
  const auto* h = reinterpret_cast<const nlmsghdr*>(answer);
  if (n <= 0 || !NLMSG_OK(h, size_t(n)) || h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return -1;
  const auto* message = static_cast<const unix_diag_msg*>(NLMSG_DATA(h));
  int left = int(h->nlmsg_len) - int(NLMSG_LENGTH(sizeof *message));
  for (auto* a = reinterpret_cast<const nlattr*>(message + 1); left >= int(sizeof *a) &&
                                                               a->nla_len >= sizeof *a &&
                                                               a->nla_len <= left;
       left -= NLA_ALIGN(a->nla_len),
                  a = reinterpret_cast<const nlattr*>(reinterpret_cast<const char*>(a) +
                                                      NLA_ALIGN(a->nla_len)))
    if (a->nla_type == UNIX_DIAG_UID && a->nla_len >= NLA_HDRLEN + sizeof(quint32)) {
      quint32 uid = 0;
      std::memcpy(&uid, reinterpret_cast<const char*>(a) + NLA_HDRLEN, sizeof uid);
      return uid;
    }
  return -1;
}

// Who holds the abstract socket name; none when it is free. The locks of these
// programs flock their socket, so the list of locks names their process to every
// account; another program's is looked for among the processes this one may see.
std::optional<LockHolder> namedHolder(const QByteArray& name) {
  const quint64 ino = boundSocket(name);
  if (ino == 0) return std::nullopt;
  const dev_t sockets = socketDevice();
  LockHolder h;
  h.pid = flockHolder(sockets, ino).value_or(0);
  if (h.pid <= 0) h.pid = processHolding(sockets, ino);
  h.uid = socketOwner(ino);
  if (h.uid < 0 && h.pid > 0) h.uid = processAccount(h.pid);
  return h;
}

// Who holds a flock on the file (dev, ino); none when no one does. The list of locks
// names the process that took it; where that one has ended, leaving the descriptor to
// a child, the holder is looked for among the processes this one may see.
std::optional<LockHolder> fileHolder(dev_t dev, quint64 ino) {
  const auto pid = flockHolder(dev, ino);
  if (!pid) return std::nullopt;
  LockHolder h;
  h.pid = *pid;
  if (h.pid > 0) h.uid = processAccount(h.pid);
  if (h.uid < 0) {
    const qint64 heir = processHolding(dev, ino);
    if (heir > 0) h = {heir, processAccount(heir)};
  }
  return h;
}

// The identity of a file: device, inode and birth time (an inode number used again for
// another file is another file).
struct FileId {
  quint32 devMajor = 0, devMinor = 0;
  quint64 ino = 0;
  qint64 bornSec = 0;
  quint32 bornNsec = 0;
  bool operator==(const FileId&) const = default;
  QByteArray text() const {
    return QStringLiteral("%1:%2:%3:%4.%5")
        .arg(devMajor)
        .arg(devMinor)
        .arg(ino)
        .arg(bornSec)
        .arg(bornNsec)
        .toLatin1();
  }
};

// The identity of what path names (relative to dirfd, with flags as statx takes them).
std::optional<FileId> identity(int dirfd, const char* path, int flags) {
  struct statx sx;
  if (::statx(dirfd, path, flags | AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_BTIME, &sx) != 0)
    return std::nullopt;
  FileId id{sx.stx_dev_major, sx.stx_dev_minor, sx.stx_ino, 0, 0};
  if (sx.stx_mask & STATX_BTIME) {
    id.bornSec = sx.stx_btime.tv_sec;
    id.bornNsec = sx.stx_btime.tv_nsec;
  }
  return id;
}

// The configuration file at path opened for reading (links followed, never blocked by
// what is not a plain file); -1 when there is no plain file there this process may read
// (*error, when given, tells why the open failed; 0 when something else lies there).
int openConfigFile(const QString& path, int* error = nullptr) {
  const int fd = ::open(fileops::encodeName(path).constData(),
                        O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (error) *error = fd < 0 ? errno : 0;
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  ::close(fd);
  return -1;
}

// The name of the lock on a configuration file's canonical path: the identity of its
// folder (links resolved) and the file's name, so that every way of naming the place
// gives one lock, which a file a save puts there keeps; where the folder is missing,
// the absolute path.
QString pathLockName(const QString& configPath) {
  const QFileInfo file(configPath);
  const QString canonical = fileops::canonicalPath(configPath);
  const QFileInfo place(canonical.isEmpty() ? file.absoluteFilePath() : canonical);
  const QString folder = fileops::canonicalPath(place.absolutePath());
  const auto id = folder.isEmpty()
                      ? std::nullopt
                      : identity(AT_FDCWD, fileops::encodeName(folder).constData(), 0);
  const QByteArray key = id ? id->text() + '/' + fileops::encodeName(place.fileName())
                            : fileops::encodeName(file.absoluteFilePath());
  return QStringLiteral("mvnd/path/") + hashText(key);
}

// The daemons' folder this account may use: the shared one, else the account's own;
// "" when neither may be. *why says what is worth saying: why no folder may be used,
// and for root why the shared one was passed over (root makes it itself, so another
// account's folder there is another's doing).
QString daemonFolder(QString* why) {
  const QString shared = paths::lockDir();
  // The folders above it are the machine's, passed by the service's account too.
  fileops::makeSharedFolders(QFileInfo(shared).absolutePath());
  const QString sharedWhy = runtimefolder::prepareDaemonFolder(shared);
  if (sharedWhy.isEmpty()) return shared;
  const QString own = paths::accountLockDir();
  const QString ownWhy = runtimefolder::prepareDaemonFolder(own);
  QStringList said;
  if (::geteuid() == 0) said << sharedWhy;
  if (!ownWhy.isEmpty()) said << ownWhy;
  *why = said.join(QStringLiteral("; "));
  return ownWhy.isEmpty() ? own : QString();
}

// The name of what a daemon keeps of a configuration file in the daemons' folder,
// after its canonical path (links resolved, for a missing file those of its folder),
// so that every way of naming the file, and a file a save replaced, give one name.
QString keptName(const QString& configPath) {
  const QFileInfo file(configPath);
  QString canonical = fileops::canonicalPath(configPath);
  if (canonical.isEmpty()) {
    const QString folder = fileops::canonicalPath(file.absolutePath());
    canonical = folder.isEmpty() ? file.absoluteFilePath() : paths::join(folder, file.fileName());
  }
  return QStringLiteral("mvnd-") + hashText(fileops::encodeName(canonical));
}

QString fileLockName(const FileId& id) { return QStringLiteral("mvnd/file/") + hashText(id.text()); }

}  // namespace

QString LockHolder::text() const {
  QStringList parts;
  if (pid > 0) parts << QStringLiteral("process %1").arg(pid);
  if (uid >= 0) parts << QStringLiteral("user %1").arg(accountName(uid));
  return parts.join(QStringLiteral(", "));
}

InstanceLock::InstanceLock(const QString& name) : name_(name) {}

InstanceLock::~InstanceLock() { unlock(); }

bool InstanceLock::tryLock() {
  if (fd_ >= 0) return true;
  holder_ = {};
  error_.clear();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error_ = QStringLiteral("Lock [%1] not used: %2").arg(name_, errnoText(errno));
    return false;
  }
  const QByteArray name = abstractName(name_);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  const size_t size = std::min(size_t(name.size()), sizeof addr.sun_path - 1);
  std::memcpy(addr.sun_path + 1, name.constData(), size);  // sun_path[0] = 0: abstract
  const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0) {
    const int e = errno;
    ::close(fd);
    if (e == EADDRINUSE)
      holder_ = namedHolder(name).value_or(LockHolder{});
    else
      error_ = QStringLiteral("Lock [%1] not used: %2").arg(name_, errnoText(e));
    return false;
  }
  // Puts this process, as the holder, in the list of locks every account may read.
  ::flock(fd, LOCK_EX | LOCK_NB);
  fd_ = fd;
  return true;
}

void InstanceLock::unlock() {
  if (fd_ < 0) return;
  ::close(fd_);  // the name is free again at once
  fd_ = -1;
}

QString managerLockName() {
  QString name = QStringLiteral("MervaneZuri/%1").arg(::geteuid());
#ifdef MVNZ_TEST_HOOKS
  // A build with its tests keeps the copies of each test run apart; a build without
  // them has no way around the lock.
  if (const QByteArray scope = qgetenv("MVNZ_TEST_LOCK_SCOPE"); !scope.isEmpty())
    name += QLatin1Char('/') + hashText(scope);
#endif
  return name;
}

// The configuration file's own lock: a flock on a descriptor opened for reading; where
// the file system takes no such flock (NFS), the name of the file's identity.
class FileLock {
 public:
  FileLock(int fd, const FileId& id) : fd_(fd), id_(id) {}
  ~FileLock() { ::close(fd_); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  const FileId& id() const { return id_; }
  // False with holder() or error() set when another process holds the file.
  bool take() {
    int rc;
    do rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) return true;
    if (errno == EWOULDBLOCK) {
      holder_ = fileHolder(makedev(id_.devMajor, id_.devMinor), id_.ino).value_or(LockHolder{});
      return false;
    }
    named_ = std::make_unique<InstanceLock>(fileLockName(id_));
    if (named_->tryLock()) return true;
    holder_ = named_->holder();
    error_ = named_->error();
    return false;
  }
  const LockHolder& holder() const { return holder_; }
  const QString& error() const { return error_; }

 private:
  int fd_;
  FileId id_;
  std::unique_ptr<InstanceLock> named_;
  LockHolder holder_;
  QString error_;
};

ConfigurationLock::ConfigurationLock() = default;
ConfigurationLock::~ConfigurationLock() = default;
ConfigurationLock::ConfigurationLock(ConfigurationLock&&) noexcept = default;
ConfigurationLock& ConfigurationLock::operator=(ConfigurationLock&&) noexcept = default;

bool ConfigurationLock::lock(const QString& configPath) {
  refusal_.clear();
  std::unique_ptr<InstanceLock> path;
  if (const QString name = pathLockName(configPath); !path_ || path_->name() != name) {
    path = std::make_unique<InstanceLock>(name);
    if (!path->tryLock()) return refuse(configPath, path->error(), path->holder());
  }
  std::unique_ptr<FileLock> file;
  int openError = 0;
  if (const int fd = openConfigFile(configPath, &openError); fd >= 0) {
    const auto id = identity(fd, "", AT_EMPTY_PATH);
    if (!id || (file_ && file_->id() == *id)) {
      ::close(fd);
    } else {
      file = std::make_unique<FileLock>(fd, *id);
      if (!file->take()) return refuse(configPath, file->error(), file->holder());
    }
  } else if (path && (openError == EACCES || openError == EPERM)) {
    // A file this account may not read is no file it can work: the name of its path is
    // left free for a daemon that may read it, and the locks held before stay.
    return true;
  }
  // The new file's locks are in hand: only now are the old file's let go.
  if (path) {
    path_ = std::move(path);
    folderProblem_.clear();
    const QString folder = daemonFolder(&folderProblem_);
    kept_ = folder.isEmpty() ? QString() : paths::join(folder, keptName(configPath));
  }
  if (file) file_ = std::move(file);
  return true;
}

QString ConfigurationLock::beside(const QString& suffix) const {
  return kept_.isEmpty() ? QString() : kept_ + suffix;
}

bool ConfigurationLock::holdsFileAt(const QString& configPath) const {
  const int fd = openConfigFile(configPath);
  if (fd < 0) return true;
  const auto id = identity(fd, "", AT_EMPTY_PATH);
  ::close(fd);
  return !id || (file_ && file_->id() == *id);
}

bool ConfigurationLock::refuse(const QString& configPath, const QString& error,
                               const LockHolder& holder) {
  const QString who = holder.text();
  refusal_ = !error.isEmpty()
                 ? error
                 : QStringLiteral("another instance of the daemon is running on [%1]%2")
                       .arg(configPath, who.isEmpty() ? QString() : " (" + who + ")");
  return false;
}

std::optional<LockHolder> daemonOn(const QString& configPath) {
  if (auto h = namedHolder(abstractName(pathLockName(configPath)))) return h;
  const int fd = openConfigFile(configPath);
  const auto id = fd < 0 ? std::nullopt : identity(fd, "", AT_EMPTY_PATH);
  if (fd >= 0) ::close(fd);
  if (!id) return std::nullopt;
  if (auto h = fileHolder(makedev(id->devMajor, id->devMinor), id->ino)) return h;
  return namedHolder(abstractName(fileLockName(*id)));
}

}  // namespace mvnz::process
