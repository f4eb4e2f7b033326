// Process list from /proc, the descriptor limit and the privileges.
#include "platform/process.h"

#include <linux/capability.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <QDir>
#include <QFile>

namespace mvnz::process {

// Each numeric entry of /proc is a process; its exe link names the running program's file, read
// raw and decoded as a file name.
QStringList runningExecutables() {
  QStringList out;
  const QStringList ids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& id : ids) {
    bool numeric = false;
    // Only the success flag matters: entries such as "self" fail to parse and are skipped.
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

void raiseDescriptorLimit() {
  struct rlimit lim;
  // The soft limit is raised to the hard limit. A failed query, or a soft limit already at the
  // maximum, leaves things as they are.
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= lim.rlim_max) return;
  lim.rlim_cur = lim.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &lim);
}

Privileges currentPrivileges() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  Privileges p;
  if (::syscall(SYS_capget, &header, data) != 0) return p;
  // Capability bits are spread over 32-bit words: cap / 32 picks the word and cap % 32 the bit.
  // For example, CAP_SYS_PTRACE (19) is word 0, bit 19.
  const auto has = [&](int cap) { return (data[cap / 32].effective >> (cap % 32)) & 1u; };
  p.leaseAnyFile = has(CAP_LEASE);
  p.seeAllDescriptors = has(CAP_SYS_PTRACE);
  return p;
}

QString accountName(qint64 uid) {
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[1024];
  // A negative uid, a failed lookup or an unknown account gives the number as text, so -1 becomes
  // "-1".
  if (uid < 0 || ::getpwuid_r(uid_t(uid), &pw, buf, sizeof buf, &found) != 0 || !found)
    return QString::number(uid);
  return QString::fromLocal8Bit(found->pw_name);
}

}  // namespace mvnz::process
