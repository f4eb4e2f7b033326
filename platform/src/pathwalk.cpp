#include "pathwalk.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <utility>

#include "fd.h"

namespace mvnz::fileops {
namespace {

// A level of a walk: its name, where it ends in the given path (-1 for a level a
// link's target names) and whether the walk makes it when it is missing.
struct Level {
  QByteArray name;
  qsizetype givenEnd = -1;
  bool make = false;
};

constexpr int kMaxLinks = 40;  // as the kernel's own limit on links in one path

struct LevelHook {
  QString level;
  std::function<void()> hook;
};
thread_local LevelHook tLevelHook;

void reached(const QByteArray& shown) {
  if (!tLevelHook.hook || decodeName(shown) != tLevelHook.level) return;
  std::exchange(tLevelHook, {}).hook();
}

Outcome failure(int e) { return Outcome{Status::Failed, qt_error_string(e)}; }

Outcome missing(int e) { return Outcome{Status::TargetFolderMissing, qt_error_string(e)}; }

QByteArray joined(const QByteArray& folder, const QByteArray& name) {
  if (folder.isEmpty()) return name;
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The folder above shown ("/" above "/"; a relative path climbs with "..").
QByteArray parentOf(const QByteArray& shown) {
  if (shown.isEmpty() || shown == ".." || shown.endsWith("/..")) return joined(shown, "..");
  const qsizetype slash = shown.lastIndexOf('/');
  if (slash < 0) return {};
  return slash == 0 ? QByteArray("/") : shown.left(slash);
}

// The levels of path, in order; each given level ends at its offset in the path.
std::deque<Level> levelsOf(const QByteArray& path, bool given) {
  std::deque<Level> levels;
  qsizetype start = 0;
  while (start <= path.size()) {
    qsizetype end = path.indexOf('/', start);
    if (end < 0) end = path.size();
    if (end > start) levels.push_back({path.mid(start, end - start), given ? end : -1, false});
    start = end + 1;
  }
  // The last level is told as the whole path, as written (a closing "/" kept).
  if (given && !levels.empty()) levels.back().givenEnd = path.size();
  return levels;
}

// The folder a walk of path starts from: "/" for an absolute path, else from (AT_FDCWD:
// the working folder).
int startOf(const QByteArray& path, int from) {
  return path.startsWith('/') ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                              : ::openat(from, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// path as its levels spell it, "." and doubled "/" left out.
QByteArray normalised(const QByteArray& path, const QByteArray& from) {
  QByteArray shown = path.startsWith('/') ? QByteArray("/") : from;
  for (const Level& l : levelsOf(path, false))
    if (l.name == "..")
      shown = parentOf(shown);
    else if (l.name != ".")
      shown = joined(shown, l.name);
  return shown;
}

// The target of the link open at fd (O_PATH); empty with errno set when it cannot be read.
QByteArray linkTarget(int fd) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlinkat(fd, "", buf, sizeof buf);
  if (n < 0) return {};
  if (n == 0) errno = ENOENT;
  return QByteArray(buf, n);
}

// Opens the folder levels name from the folder start (taken over, whose path is shown);
// see openFolder. given: the path as written, for the levels it made.
int walkFrom(int start, QByteArray shown, std::deque<Level> levels, const QByteArray& given,
             const std::function<void(const QString&)>& onCreated, Outcome* why, int* error) {
  Fd cur(start);
  if (cur.fd < 0) {
    if (error) *error = errno;
    *why = failure(errno);
    return -1;
  }
  int links = 0;
  const auto fail = [&](const Outcome& o, int e) {
    if (error) *error = e;
    *why = o;
    return -1;
  };
  while (!levels.empty()) {
    const Level l = levels.front();
    levels.pop_front();
    if (l.name == ".") continue;
    if (l.name == "..") {
      cur.reset(::openat(cur.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (cur.fd < 0) return fail(failure(errno), errno);
      shown = parentOf(shown);
      continue;
    }
    const QByteArray here = joined(shown, l.name);
    Fd next(-1);
    for (int attempt = 0;; ++attempt) {
      next.reset(::openat(cur.fd, l.name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      if (next.fd >= 0 || errno != ENOENT || !l.make || attempt == 4) break;
      struct stat parent {};
      if (::fstat(cur.fd, &parent) == 0 && (parent.st_mode & 0222) == 0)
        return fail({Status::AccessDenied,
                     QStringLiteral("Access denied [%1]").arg(decodeName(shown))},
                    EACCES);
      if (::mkdirat(cur.fd, l.name.constData(), 0755) == 0) {
        if (onCreated) onCreated(decodeName(given.left(l.givenEnd)));
        reached(here);
      } else if (errno != EEXIST) {
        const int e = errno;
        return fail(e == ENOENT ? missing(e) : failure(e), e);
      }
    }
    if (next.fd < 0) {
      const int e = errno;
      return fail(e == ENOENT ? missing(e) : failure(e), e);
    }
    struct stat st {};
    if (::fstat(next.fd, &st) != 0) return fail(failure(errno), errno);
    if (S_ISLNK(st.st_mode)) {
      if (!walk::trusted(st.st_uid)) return fail(walk::refused(decodeName(here), st.st_uid), 0);
      if (++links > kMaxLinks) return fail(failure(ELOOP), ELOOP);
      const QByteArray target = linkTarget(next.fd);
      if (target.isEmpty()) {
        const int e = errno;
        return fail(e == ENOENT ? missing(e) : failure(e), e);
      }
      std::deque<Level> more = levelsOf(target, false);
      levels.insert(levels.begin(), more.begin(), more.end());
      if (target.startsWith('/')) {
        cur.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (cur.fd < 0) return fail(failure(errno), errno);
        shown = "/";
      }
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return fail(failure(ENOTDIR), ENOTDIR);
    cur.reset(next.keep());
    shown = here;
    reached(shown);
  }
  return cur.keep();
}

// One call that reaches the whole folder when no link stands on the way; -1 otherwise
// (the walk then goes level by level and says why).
int openWithoutLinks(const QByteArray& path) {
  struct open_how how {};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  return int(::syscall(SYS_openat2, AT_FDCWD, path.constData(), &how, sizeof how));
}

}  // namespace

void atNextLevel(const QString& level, std::function<void()> hook) {
  tLevelHook = {level, std::move(hook)};
}

namespace walk {

// The account files are reached as on this thread: root acting as an account (its
// file-system user set to it) follows that account's links, as the account itself would.
bool trusted(uid_t owner) {
  return owner == 0 || owner == ::geteuid() || owner == uid_t(::setfsuid(uid_t(-1)));
}

Outcome refused(const QString& shown, uid_t owner) {
  const struct passwd* pw = ::getpwuid(owner);
  const QString name = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(owner);
  return {Status::UntrustedLink,
          QStringLiteral("[%1] is a link owned by [%2]; links of other accounts are not followed")
              .arg(shown, name)};
}

int openFolder(const QByteArray& path, Make make,
               const std::function<void(const QString&)>& onCreated, Outcome* why, int* error) {
  if (path.isEmpty()) {
    if (error) *error = ENOENT;
    *why = missing(ENOENT);
    return -1;
  }
  if (const int fd = openWithoutLinks(path); fd >= 0) {
    reached(normalised(path, {}));
    return fd;
  }
  std::deque<Level> levels = levelsOf(path, true);
  if (make == Make::Every)
    for (Level& l : levels) l.make = true;
  if (make == Make::Last && !levels.empty()) levels.back().make = true;
  return walkFrom(startOf(path, AT_FDCWD), path.startsWith('/') ? "/" : "", std::move(levels),
                  path, onCreated, why, error);
}

int openEntry(int dir, const QByteArray& name, const QByteArray& shownFolder, int flags,
              mode_t mode, Outcome* why, int* error) {
  Fd at(::openat(dir, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  QByteArray entry = name.isEmpty() ? QByteArray(".") : name, shown = shownFolder;
  const auto fail = [&](const Outcome& o, int e) {
    if (error) *error = e;
    *why = o;
    return -1;
  };
  for (int links = 0;; ++links) {
    if (at.fd < 0) return fail(failure(errno), errno);
    int fd = ::openat(at.fd, entry.constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    struct stat st {};
    // O_PATH opens the link itself; any other open refuses it (ELOOP).
    const bool link = fd >= 0 ? (flags & O_PATH) && ::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)
                              : errno == ELOOP;
    if (fd >= 0 && !link) return fd;
    const int e = errno;
    if (fd >= 0) ::close(fd);
    if (!link) return fail(failure(e), e);
    // Whose link it is, asked of the link itself.
    Fd linkFd(::openat(at.fd, entry.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (linkFd.fd < 0 || ::fstat(linkFd.fd, &st) != 0 || !S_ISLNK(st.st_mode))
      return fail(failure(ELOOP), ELOOP);
    const QByteArray here = joined(shown, entry);
    if (!trusted(st.st_uid)) return fail(refused(decodeName(here), st.st_uid), 0);
    if (links == kMaxLinks) return fail(failure(ELOOP), ELOOP);
    const QByteArray target = linkTarget(linkFd.fd);
    if (target.isEmpty()) return fail(failure(errno), errno);
    // The target's folder is walked from where the link stands; its last level is the
    // entry opened next.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
    entry = slash < 0 ? target : target.mid(slash + 1);
    if (entry.isEmpty()) entry = ".";
    if (!folder.isEmpty()) {
      const QByteArray from = folder.startsWith('/') ? QByteArray("/") : shown;
      Outcome o;
      int err = 0;
      const int next = walkFrom(startOf(folder, at.fd), from, levelsOf(folder, false), folder, {},
                                &o, &err);
      if (next < 0) return fail(o, err);
      shown = normalised(folder, from);
      at.reset(next);
    }
  }
}

int statEntry(int dir, const QByteArray& name, const QByteArray& shownFolder, struct stat* st,
              Outcome* why) {
  Outcome refusal;
  int error = 0;
  Fd fd(openEntry(dir, name, shownFolder, O_PATH, 0, &refusal, &error));
  if (fd.fd >= 0) return ::fstat(fd.fd, st) == 0 ? 0 : errno;
  if (refusal.status != Status::UntrustedLink) return error ? error : ENOENT;
  if (why) *why = refusal;
  return ELOOP;
}

}  // namespace walk
}  // namespace mvnz::fileops
