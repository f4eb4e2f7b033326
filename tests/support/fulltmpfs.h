#pragma once
// A file system that takes no more bytes, for tests of writes that do not fit: a small
// tmpfs in a child's private mount namespace (root only; it goes with the child).
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>

namespace mvnz::test {

// Runs check in a child with a private mount namespace, a small tmpfs mounted on
// folder there; the tmpfs goes with the child. 77: no namespace can be made here.
inline int OnPrivateTmpfs(const QString& folder, const std::function<bool()>& check) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0) ::_exit(77);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
    if (::mount("mvnz-full", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k,mode=0755") != 0)
      ::_exit(77);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Fills the file system holding folder until it takes no more bytes.
inline bool Fill(const QString& folder) {
  QFile filler(folder + "/filler");
  if (!filler.open(QIODevice::WriteOnly)) return false;
  const QByteArray block(4096, 'f');
  while (filler.write(block) == block.size() && filler.flush()) {
  }
  return filler.error() != QFileDevice::NoError;
}

}  // namespace mvnz::test
