#include "engine/openwatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace mvnz::engine {

namespace {

// IN_EXCL_UNLINK: a file removed from the folder says nothing more, so a descriptor
// still open on it cannot be taken for one of a new file of the same name.
constexpr uint32_t kMask = IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_CREATE |
                           IN_DELETE |
                           IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                           IN_EXCL_UNLINK | IN_ONLYDIR;

}  // namespace

OpenWatch::OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

OpenWatch::~OpenWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool OpenWatch::follow(const QString& folder, int fd, const struct stat* self) {
  if (fd_ < 0) return false;
  catchUp();  // the listing's own open and close of the folder, among others
  const auto at = byPath_.constFind(folder);
  if (at != byPath_.constEnd() && self) {
    const Folder& f = folders_[*at];
    if (f.dev == self->st_dev && f.ino == self->st_ino) return true;
  }
  // The watch goes on the folder that was listed, not on what its path names now.
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  const int wd = ::inotify_add_watch(fd_, proc, kMask);
  if (at != byPath_.constEnd() && *at != wd) byPath_.remove(folder);
  if (wd < 0) return false;
  struct stat own;
  if (!self && ::fstat(fd, &own) == 0) self = &own;
  Folder& f = folders_[wd];
  if (self) {
    f.dev = self->st_dev;
    f.ino = self->st_ino;
  }
  byPath_.insert(folder, wd);
  return true;
}

OpenWatch::Opens OpenWatch::opens(QStringView folder, const QByteArray& name) {
  catchUp();
  const auto at = byPath_.constFind(folder.toString());
  if (at == byPath_.constEnd()) return Opens::Unknown;
  const Folder& f = folders_[*at];
  const auto e = f.entries.constFind(name);
  if (e == f.entries.constEnd()) return Opens::Unknown;  // there before the watch
  if (e->opens > 0) return Opens::Some;
  // Written to with no writer's close since: its open was missed or merged.
  return e->known && !e->writing ? Opens::None : Opens::Unknown;
}

void OpenWatch::catchUp() {
  if (fd_ < 0) return;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      take(*e);
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
  }
  // An open that makes a file is queued in the same call as its creation.
  settleMade();
}

void OpenWatch::settleMade() {
  for (const auto& [wd, name] : made_) {
    const auto f = folders_.find(wd);
    if (f == folders_.end()) continue;
    const auto e = f->entries.find(name);
    if (e != f->entries.end()) e->made = false;
  }
  made_.clear();
}

void OpenWatch::take(const inotify_event& e) {
  if (e.mask & IN_Q_OVERFLOW) {
    for (Folder& f : folders_) f.entries.clear();
    return;
  }
  if (e.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
    drop(e.wd);
    return;
  }
  // The folder's own opens and its subfolders' say nothing about its files.
  if (e.len == 0 || (e.mask & IN_ISDIR)) return;
  const auto f = folders_.find(e.wd);
  if (f == folders_.end()) return;
  const QByteArray name(e.name);
  if (e.mask & (IN_DELETE | IN_MOVED_FROM)) {
    f->entries.remove(name);
    return;
  }
  if (e.mask & IN_CREATE) {
    // Known only if its maker opened it; a link adds a name to a file maybe open under
    // another.
    f->entries.insert(name, Entry{0, false, false, true});
    made_.append({e.wd, name});
    return;
  }
  if (e.mask & IN_MOVED_TO) {
    // Renamed in: whoever holds it open opened it under another name.
    f->entries.insert(name, Entry{0, false});
    return;
  }
  Entry& entry = f->entries[name];
  const bool maker = std::exchange(entry.made, false);
  if (e.mask & IN_OPEN) {
    entry.opens += 1;
    // The maker's open is taken for a writer's: another open merged into its notice
    // and closed again must not make the file look free before the maker's close.
    if (maker) entry.known = entry.writing = true;
  } else if (e.mask & IN_MODIFY) {
    entry.writing = true;
  } else if (e.mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
    if (e.mask & IN_CLOSE_WRITE) entry.writing = false;
    if (entry.opens > 0)
      entry.opens -= 1;
    else
      entry.known = true;  // the close of an open made before the watch
  }
}

void OpenWatch::drop(int wd) {
  if (!folders_.remove(wd)) return;
  ::inotify_rm_watch(fd_, wd);
  for (auto it = byPath_.begin(); it != byPath_.end();)
    it = it.value() == wd ? byPath_.erase(it) : std::next(it);
}

}  // namespace mvnz::engine
