/*
 * Keeps, for each job, the files it placed, keyed by device and inode and checked against size and
 * nanosecond modification and change times, and stores them as a header line followed by one
 * space-separated text line per file. Use reads the file, then Compact drops stale entries, trims
 * to the cap and calls Rewrite, which writes a temporary file, renames it over the record and
 * reopens it for appending. Add stores an entry and appends its line, and calls Compact again once
 * appended lines pass max(1024, entries) or the cap is exceeded. Problems wait in problem_ until
 * TakeProblem hands one out.
 */
#include "daemon/placed.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/fileops.h"

namespace mvnz::mvnd {

namespace {

constexpr char kHeader[] = "# mvnd placed files 1";
constexpr qsizetype kMinAppended = 1024;  // lines appended before a rewrite is worth it

// Seconds scaled to nanoseconds plus tv_nsec; for example, 2 s and 5 ns gives 2000000005.
qint64 Nanos(const timespec& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

QString ErrnoText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

// Job and path are percent-encoded, so a space or line break inside them cannot split the seven
// fields that Read expects.
QByteArray Line(const QString& job, const PlacedRecord::Key& key, const PlacedRecord::Entry& e) {
  return QByteArray::number(key.first) + ' ' + QByteArray::number(key.second) + ' ' +
         QByteArray::number(e.size) + ' ' + QByteArray::number(e.modified) + ' ' +
         QByteArray::number(e.changed) + ' ' + job.toUtf8().toPercentEncoding() + ' ' +
         e.path.toPercentEncoding() + '\n';
}

// Loops over short writes and retries after EINTR; a zero-byte write or any other error gives
// false.
bool WriteAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// Opens a new file of this process's account at path for writing, never through a
// link.
int CreateFile(const QByteArray& path) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  // O_EXCL with O_NOFOLLOW keeps a leftover file or link at path from being written through. It is
  // unlinked once and creation is retried; a second failure returns -1.
  int fd = ::open(path.constData(), kFlags, 0600);
  if (fd < 0 && errno == EEXIST && ::unlink(path.constData()) == 0)
    fd = ::open(path.constData(), kFlags, 0600);
  return fd;
}

// Why a record file of status st may not be believed: it is not a plain file, or
// another account owns it or may write it (and so could name files to leave alone).
QString Untrusted(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return QStringLiteral("it is not a plain file");
  if (st.st_uid != ::geteuid())
    return QStringLiteral("it belongs to user %1, not to this daemon's user %2; started afresh")
        .arg(st.st_uid)
        .arg(::geteuid());
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    return QStringLiteral("others may write it (mode %1); started afresh")
        .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
  return {};
}

}  // namespace

PlacedRecord::~PlacedRecord() {
  if (fd_ >= 0) ::close(fd_);
}

// The path is not compared. A move, rename, write or mode change sets a new change time, so any of
// them makes the entry fail.
bool PlacedRecord::Unchanged(const Entry& e, const struct stat& st) {
  return S_ISREG(st.st_mode) && qint64(st.st_size) == e.size && Nanos(st.st_mtim) == e.modified &&
         Nanos(st.st_ctim) == e.changed;
}

void PlacedRecord::Use(const QString& file) {
  // With the same file, it is read again only when the append handle was lost and that problem has
  // not yet been taken.
  if (file == file_ && (fd_ >= 0 || file.isEmpty() || problemSaid_)) return;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // With the same file, the entries in memory stay, and lines read from the file replace entries
  // with the same key.
  if (file != file_) {
    jobs_.clear();
    count_ = 0;
    problemSaid_ = false;
  }
  file_ = file;
  if (file_.isEmpty()) return;
  Read();
  Compact();
}

void PlacedRecord::Read() {
  const QByteArray native = fileops::encodeName(file_);
  // O_NONBLOCK keeps the open from hanging on a FIFO at this path; fstat then rejects anything
  // that is not a plain file.
  const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) Problem(QStringLiteral("it cannot be read: ") + ErrnoText(errno));
    return;
  }
  QFile in;
  struct stat st {};
  QByteArray bytes;
  if (::fstat(fd, &st) != 0)
    Problem(QStringLiteral("it cannot be read: ") + ErrnoText(errno));
  else if (const QString why = Untrusted(st); !why.isEmpty())
    Problem(why);
  else if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
    Problem(in.errorString());
  else
    bytes = in.readAll();
  ::close(fd);
  // A missing, unreadable, untrusted or empty file leaves nothing to read; Compact then writes it
  // anew.
  if (bytes.isEmpty()) return;

  QList<QByteArray> lines = bytes.split('\n');
  // For example, "H\nA\nB" splits into H, A and B, and B, having no line break, is dropped;
  // "H\nA\n" splits into H, A and "".
  lines.removeLast();  // the part after the last line break: empty, or a line cut short
  if (lines.isEmpty() || lines.first() != kHeader) {
    Problem(QStringLiteral("it is not a record of placed files; started afresh"));
    return;
  }
  qsizetype passed = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QList<QByteArray> f = lines[i].split(' ');
    bool ok[5] = {};
    // value() gives an empty array for a missing field, so its conversion fails and its ok flag
    // stays false.
    const Key key{f.value(0).toULongLong(&ok[0]), f.value(1).toULongLong(&ok[1])};
    Entry e;
    e.size = f.value(2).toLongLong(&ok[2]);
    e.modified = f.value(3).toLongLong(&ok[3]);
    e.changed = f.value(4).toLongLong(&ok[4]);
    const QString job = QString::fromUtf8(QByteArray::fromPercentEncoding(f.value(5)));
    e.path = QByteArray::fromPercentEncoding(f.value(6));
    if (f.size() != 7 || !std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) ||
        job.isEmpty() || !e.path.startsWith('/')) {
      ++passed;
      continue;
    }
    // Orders follow line order, so later lines count as newer. A repeated key for the same job
    // replaces the earlier entry without being counted twice.
    e.order = nextOrder_++;
    Files& files = jobs_[job];
    if (!files.contains(key)) ++count_;
    files.insert(key, e);
  }
  if (passed > 0)
    Problem(QStringLiteral("%1 line(s) that could not be read were passed over").arg(passed));
}

void PlacedRecord::Compact() {
  count_ = 0;
  for (auto job = jobs_.begin(); job != jobs_.end();) {
    Files kept;
    for (auto it = job->cbegin(); it != job->cend(); ++it) {
      struct stat st {};
      // lstat does not follow a link now at the path. Only the inode must match the key; the
      // device is taken anew from the stat.
      if (::lstat(it->path.constData(), &st) != 0 || quint64(st.st_ino) != it.key().second ||
          !Unchanged(*it, st))
        continue;
      // A device numbered anew (after a reboot) keeps the file's entry.
      kept.insert({quint64(st.st_dev), it.key().second}, *it);
    }
    count_ += kept.size();
    if (kept.isEmpty()) {
      job = jobs_.erase(job);
    } else {
      *job = std::move(kept);
      ++job;
    }
  }
  if (count_ > cap_) {
    // The oldest go, down to nine tenths of the cap so that this is not done again at
    // every placing.
    std::vector<qint64> orders;
    orders.reserve(size_t(count_));
    for (const Files& files : std::as_const(jobs_))
      for (const Entry& e : files) orders.push_back(e.order);
    // Orders are unique because each comes from nextOrder_++. For example, cap 100000 and count
    // 100500 give drop = 10500; the order at index 10500 after nth_element is the smallest kept,
    // so exactly 90000 remain.
    const size_t drop = size_t(count_ - cap_ * 9 / 10);
    std::nth_element(orders.begin(), orders.begin() + qsizetype(drop), orders.end());
    const qint64 keepFrom = orders[drop];
    for (Files& files : jobs_) files.removeIf([&](const auto& it) { return it.value().order < keepFrom; });
    jobs_.removeIf([](const auto& it) { return it.value().isEmpty(); });
    count_ = 0;
    for (const Files& files : std::as_const(jobs_)) count_ += files.size();
    Problem(QStringLiteral("it held more than %1 files; the oldest were forgotten").arg(cap_));
  }
  Rewrite();
}

void PlacedRecord::Rewrite() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  appended_ = 0;
  if (file_.isEmpty()) return;
  const QByteArray native = fileops::encodeName(file_);
  // The record is written beside the old one and renamed over it, so a failed write leaves the old
  // file whole.
  const QByteArray temp = native + ".new";
  const int fd = CreateFile(temp);
  if (fd < 0) return Problem(QStringLiteral("it cannot be written: ") + ErrnoText(errno));
  QByteArray bytes = QByteArray(kHeader) + '\n';
  for (auto job = jobs_.cbegin(); job != jobs_.cend(); ++job)
    for (auto it = job->cbegin(); it != job->cend(); ++it) bytes += Line(job.key(), it.key(), *it);
  // Not flushed: a record lost to a power cut only lets files be taken again, and the
  // rename over the old file keeps one or the other whole.
  const bool written = WriteAll(fd, bytes);
  // Saved because close may change errno; when the write succeeded, the errno used below comes
  // from rename.
  const int e = errno;
  ::close(fd);
  if (!written || ::rename(temp.constData(), native.constData()) != 0) {
    const int why = written ? errno : e;
    ::unlink(temp.constData());
    return Problem(QStringLiteral("it cannot be written: ") + ErrnoText(why));
  }
  // Reopened by name after the rename, so appended lines go to the new file.
  fd_ = ::open(native.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) Problem(QStringLiteral("it cannot be written: ") + ErrnoText(errno));
}

void PlacedRecord::Append(const QString& job, const Key& key, const Entry& e) {
  // No handle means the record is in memory only; the entry was already stored by Add.
  if (fd_ < 0) return;
  if (!WriteAll(fd_, Line(job, key, e))) {
    Problem(QStringLiteral("it cannot be written: ") + ErrnoText(errno));
    ::close(fd_);
    // Later appends are skipped until the next Rewrite opens the file again.
    fd_ = -1;
  }
}

void PlacedRecord::Add(const QString& job, const QString& path, const struct stat& st) {
  const Key key{quint64(st.st_dev), quint64(st.st_ino)};
  Entry e;
  e.size = qint64(st.st_size);
  e.modified = Nanos(st.st_mtim);
  e.changed = Nanos(st.st_ctim);
  // Made absolute because Compact lstats the path later, whatever the working folder is then.
  e.path = fileops::encodeName(path.startsWith(QLatin1Char('/'))
                                   ? path
                                   : QDir::currentPath() + QLatin1Char('/') + path);
  e.order = nextOrder_++;
  Files& files = jobs_[job];
  if (!files.contains(key)) ++count_;
  files.insert(key, e);
  Append(job, key, e);
  // For example, with 5000 entries the 5001st appended line triggers Compact; with 10 entries it
  // takes 1025 lines.
  if (++appended_ > std::max(kMinAppended, count_) || count_ > cap_) Compact();
}

void PlacedRecord::Forget(const QString& job, const Key& key) {
  const auto files = jobs_.find(job);
  // An unknown job or key leaves everything as it was.
  if (files == jobs_.end() || !files->remove(key)) return;
  --count_;
  if (files->isEmpty()) jobs_.erase(files);
}

void PlacedRecord::Problem(const QString& why) {
  // Only the first problem is kept until it is taken. After one has been taken, later ones are
  // dropped until Use switches to another file.
  if (problem_.isEmpty() && !problemSaid_) problem_ = why;
}

QString PlacedRecord::TakeProblem() {
  const QString p = problem_;
  problem_.clear();
  // Taking an empty problem does not silence later ones.
  if (!p.isEmpty()) problemSaid_ = true;
  return p;
}

}  // namespace mvnz::mvnd
