#pragma once
// Running processes and the single-instance lock.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace mvnz::process {

// Executable paths of all running processes that can be queried (/proc/*/exe).
QStringList runningExecutables();

// Raises this process's soft limit of open descriptors to its hard limit, so that a
// burst of clients or files cannot starve it long before the system would.
void raiseDescriptorLimit();

// The privileges of this process that decide what it can learn of other users' files.
struct Privileges {
  bool leaseAnyFile = false;       // may lease files it does not own (CAP_LEASE)
  bool seeAllDescriptors = false;  // may read every process's /proc/<pid>/fd (CAP_SYS_PTRACE)
};
// This process's effective privileges now.
Privileges currentPrivileges();

// Where an instance lock lives, and so whom it keeps out.
//   Configuration: the daemons of one configuration file, whoever starts them and
//     whatever their environment: paths::lockDir() when it may be used (a folder that
//     no one but root and the service's account can enter or write), else the
//     account's own paths::accountLockDir(). Its lock files are readable by whoever
//     can enter the folder, so that root's daemon and the service's account see each
//     other's locks.
//   User: one program per user: paths::userSettingsDir() when it is the user's own
//     and no one else may write it, else the runtime folder; its lock files are the
//     user's alone.
enum class LockScope { Configuration, User };

// The daemons' lock for the configuration file at configPath, named after the file's
// canonical path (links resolved, for a missing file those of its folder), so that
// every way of naming one file gives one lock, and a file replaced by a save keeps it.
QString daemonLockName(const QString& configPath);
// The daemons' lock for the file at configPath itself, whatever names it (hard links
// too): named after its device, inode and birth time (an inode number used again for
// another file is another lock). "" when there is no such file.
QString daemonFileLockName(const QString& configPath);
inline constexpr char kManagerLock[] = "MervaneZuri";

// "Is another copy running": true while some process holds the instance lock of this
// name (the one question every program asks, never a search of process names).
// A caller that holds the lock itself gets true as well; a lock that cannot be
// opened (see InstanceLock::error) gives false.
bool isInstanceRunning(const QString& name, LockScope scope);

// A lock held for the life of the object (flock on a file in the scope's folder).
// Two processes can never both hold the lock of one name. The lock is never taken
// through a link; in the runtime folder only when that is private to the user
// (runtimefolder::prepare()). When tryLock fails for such a reason, error() says why
// (it is empty when another process holds the lock; holder() then names it).
class InstanceLock {
 public:
  InstanceLock(const QString& name, LockScope scope);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  bool tryLock();
  bool isLocked() const { return fd_ >= 0; }
  void unlock();
  const QString& error() const { return error_; }
  // After tryLock found the lock held: the holder's process id, 0 when it cannot be
  // known (a process this one cannot see).
  qint64 holder() const { return holder_; }
  const QString& path() const { return path_; }
  const QString& name() const { return name_; }

 private:
  QString name_;
  LockScope scope_;
  QString path_;
  QString error_;
  qint64 holder_ = 0;
  int fd_ = -1;
};

// The lock of the daemon that works a configuration file: both daemon locks of the
// file (daemonLockName and daemonFileLockName), so that no second daemon runs on it
// however it is named. Moved to another file, it takes the new file's locks first and
// lets the old file's go only then; locks the two files share are kept throughout.
class ConfigurationLock {
 public:
  ConfigurationLock() = default;
  ConfigurationLock(ConfigurationLock&&) = default;
  ConfigurationLock& operator=(ConfigurationLock&&) = default;
  // Holds the locks of the file at configPath, and only those. False, with the locks
  // held before kept, when another process holds one (refusal() names it) or one
  // cannot be used (refusal() says why).
  bool lock(const QString& configPath);
  bool isLocked() const { return !held_.empty(); }
  // After lock failed: one line saying why, naming the file and the holder's process
  // id where it can be seen.
  const QString& refusal() const { return refusal_; }
  // A file of the configuration's own beside its lock (the lock's name and suffix), so
  // that one daemon at a time works with it; "" while no lock is held.
  QString beside(const QString& suffix) const;

 private:
  std::vector<std::unique_ptr<InstanceLock>> held_;
  QString refusal_;
};

}  // namespace mvnz::process
