#pragma once
// Running processes and the single-instance locks.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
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

// The account of a user id: its name, else the number.
QString accountName(qint64 uid);

// Who holds a lock that another process has: its process id and account, each where
// this process can see it.
struct LockHolder {
  qint64 pid = 0;   // 0: not seen
  qint64 uid = -1;  // -1: not seen
  // "process 1234, user nobody", or the part that is known; "" when neither is.
  QString text() const;
};

// An instance lock every account of the machine sees alike, whatever its environment:
// the name of an abstract local socket (no file, no folder that one account could make
// first), held for the life of the object and let go by the kernel when the holder
// ends. Two processes can never both hold one name. Any account may take a free name,
// so a name that another account holds is reported with its holder, never taken over.
class InstanceLock {
 public:
  explicit InstanceLock(const QString& name);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  bool tryLock();
  bool isLocked() const { return fd_ >= 0; }
  void unlock();
  // After tryLock failed: why the lock could not be used at all ("" when another
  // process holds it; holder() then names it where it can be seen).
  const QString& error() const { return error_; }
  const LockHolder& holder() const { return holder_; }
  const QString& name() const { return name_; }

 private:
  QString name_;
  QString error_;
  LockHolder holder_;
  int fd_ = -1;
};

// The manager's lock: one copy per account, whatever its environment.
QString managerLockName();

class FileLock;

// The lock of the daemon that works a configuration file, so that no second daemon
// runs on it, whichever account starts it and however it names the file: the name of
// the file's canonical path (links resolved; its folder's identity and the file's
// name, so a file a save replaced keeps it; for a missing folder the path itself),
// and the file itself (a flock on a descriptor opened for reading, which every account
// that may read the file can take and which follows it under every name, hard links
// too). Moved to another file, it takes the new file's locks first and lets the old
// file's go only then; locks the two files share are kept throughout.
class ConfigurationLock {
 public:
  ConfigurationLock();
  ~ConfigurationLock();
  ConfigurationLock(ConfigurationLock&&) noexcept;
  ConfigurationLock& operator=(ConfigurationLock&&) noexcept;
  // Holds the locks of the file at configPath: its path's unless a file lies there that
  // this process may not read (that is left to a daemon that may), the file's when there
  // is a file it may read (until then the file whose lock it held before stays
  // locked). False, with the locks held before kept, when another process holds one
  // (refusal() names it) or one cannot be used (refusal() says why).
  bool lock(const QString& configPath);
  bool isLocked() const { return path_ != nullptr; }
  // Whether the file at configPath is the one whose lock is held (true when there is
  // no file there): false once a save replaced it after lock().
  bool holdsFileAt(const QString& configPath) const;
  // After lock failed: one line saying why, naming the file and the holder's process
  // and account where they can be seen.
  const QString& refusal() const { return refusal_; }
  // A file of the configuration's own in the daemons' folder (paths::lockDir() where
  // it may be used, else the account's paths::accountLockDir()), named after the file's
  // canonical path with suffix, so that only the daemon holding this lock works with
  // it; "" while no lock is held or no folder may be used. folderProblem() says why no
  // folder may be used and, for root, why the shared folder was passed over (one
  // another account owns is never used); "" when there is nothing to say.
  QString beside(const QString& suffix) const;
  const QString& folderProblem() const { return folderProblem_; }

 private:
  bool refuse(const QString& configPath, const QString& error, const LockHolder& holder);
  std::unique_ptr<InstanceLock> path_;
  std::unique_ptr<FileLock> file_;
  QString kept_;  // the daemons' folder and the name of the path locked, or ""
  QString folderProblem_;
  QString refusal_;
};

// "Is a daemon running on this file": the holder of one of the locks of the file at
// configPath, looked up without taking them (a daemon starting meanwhile is never
// kept out by the question); none when they are free.
std::optional<LockHolder> daemonOn(const QString& configPath);

}  // namespace mvnz::process
