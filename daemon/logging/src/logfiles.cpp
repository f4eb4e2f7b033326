/*
 * Appends log lines to files through LogFilePort and reports on stderr when a file refuses them.
 * LogFileWriter::Write frames each line as "[time] text" with CR LF and hands it to Append. Append
 * reuses a descriptor kept open during a cycle, or opens the file, writes every byte, and then
 * either records the bytes as written since the last look or closes the file again. Look compares
 * the open descriptor's device and inode with what stands at the path, and the lines of a file
 * that was removed are carried to the new file or to stderr.
 */
#include "daemon/logfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cerrno>

#include "daemon/core.h"
#include "daemon/logtext.h"
#include "library/dates.h"
#include "platform/fileops.h"

namespace mvnz::mvnd {

namespace {

QString ErrnoText(int e) { return qt_error_string(e); }

constexpr size_t kKeptOpen = 8;  // log files kept open between lines

// Writes all bytes; errno of the failure, or 0.
int WriteAll(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  // write may take fewer bytes than asked, so it loops; EINTR retries, and any other error stops
  // with its errno and the rest left unwritten.
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= n;
  }
  return 0;
}

}  // namespace

LogFilePort::~LogFilePort() { CloseFiles(); }

void LogFilePort::HoldFiles() { holding_ = true; }

void LogFilePort::CloseFiles() {
  for (OpenFile& f : open_) Close(f);
  open_.clear();
  holding_ = false;
}

void LogFilePort::Close(OpenFile& f) {
  // Only a file with bytes since its last look needs the check. A Moved file needs nothing,
  // because its lines stayed with the renamed file.
  if (!f.since.isEmpty() && Look(f) == Standing::Removed) Rewrite(f.folder, f.path, f.since);
  ::close(f.fd);
}

LogFilePort::Standing LogFilePort::Look(OpenFile& f) {
  struct stat open {}, named {};
  // A link count of zero means the open file no longer has any name: it was removed.
  if (::fstat(f.fd, &open) != 0 || open.st_nlink == 0) return Standing::Removed;
  // Renamed away (a rotation) or replaced: what stands at the path gets the next line.
  if (::stat(QFile::encodeName(f.path).constData(), &named) != 0 ||
      named.st_dev != open.st_dev || named.st_ino != open.st_ino)
    return Standing::Moved;
  // A file still in place has kept its lines, so the look restarts both the timer and the byte
  // count.
  f.lookedMs = NowMs();
  f.since.clear();
  return Standing::InPlace;
}

LogFilePort::OpenFile* LogFilePort::KeptOpen(const QString& path, QByteArray& carried) {
  for (OpenFile& f : open_) {
    if (f.path != path) continue;
    // Between looks the kept descriptor is used unchecked: after 500 ms and 10 KB it is reused as
    // it is, after 1000 ms or 64 KB it is looked at first.
    if (f.since.size() < kLookBytes && NowMs() - f.lookedMs < kLookMs) return &f;
    switch (Look(f)) {
      case Standing::InPlace: return &f;
      case Standing::Removed:
        // The next line makes it anew, after the lines the removed file took since.
        carried = std::move(f.since);
        break;
      case Standing::Moved: break;  // its lines since stay with it
    }
    // A moved or removed file is closed and dropped, and the null result makes Append open
    // whatever now stands at the path.
    Forget(f.fd);
    return nullptr;
  }
  return nullptr;
}

void LogFilePort::Forget(int fd) {
  for (auto it = open_.begin(); it != open_.end(); ++it)
    if (it->fd == fd) {
      ::close(fd);
      open_.erase(it);
      return;
    }
}

int LogFilePort::Open(const QString& folder, const QString& path, QString& reason) {
  // Another account's link is never followed, at the file or on the way to it.
  fileops::Outcome why;
  int fd = fileops::openForAppend(path, 0644, &why);
  // Only a missing folder is retried, once, after the folders are made; any other failure is
  // returned with its reason.
  if (fd < 0 && why.status == fileops::Status::TargetFolderMissing) {
    // Most lines find their folder; only the first line of a day makes it.
    const fileops::Outcome made = fileops::makeFolders(folder);
    if (!made.ok()) {
      reason = made.errorText;
      return -1;
    }
    fd = fileops::openForAppend(path, 0644, &why);
  }
  if (fd < 0) reason = why.errorText;
  return fd;
}

void LogFilePort::CarriedToStderr(const QString& path, const QString& reason,
                                  const QByteArray& carried) {
  // Each carried line gets the file name as prefix and loses its CR, so stderr shows one line per
  // log line.
  const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  ToStderr((QStringLiteral("mvnd: ") +
            EscapeLogText(QStringLiteral("the log file [%1] was removed and cannot be made "
                                         "again [%2]; its last lines follow")
                              .arg(path, reason)) +
            QLatin1Char('\n'))
               .toUtf8());
  for (const QByteArray& line : carried.split('\n')) {
    if (line.isEmpty()) continue;
    ToStderr("mvnd: " + EscapeLogText(fileName).toUtf8() + ": " +
             (line.endsWith('\r') ? line.chopped(1) : line) + '\n');
  }
}

void LogFilePort::Rewrite(const QString& folder, const QString& path, const QByteArray& carried) {
  QString reason;
  const int fd = Open(folder, path, reason);
  if (fd < 0) {
    CarriedToStderr(path, reason, carried);
    return;
  }
  if (const int e = WriteAll(fd, carried)) CarriedToStderr(path, ErrnoText(e), carried);
  ::close(fd);
}

QString LogFilePort::Append(const QString& folder, const QString& fileName,
                            const QByteArray& bytes) {
  const QString path = folder.endsWith(QLatin1Char('/')) ? folder + fileName
                                                         : folder + QLatin1Char('/') + fileName;
  QByteArray carried;
  OpenFile* f = KeptOpen(path, carried);
  if (!f) {
    QString reason;
    const int fd = Open(folder, path, reason);
    if (fd < 0) {
      // When the path cannot be opened again, the removed file's lines go to stderr instead of
      // being lost.
      if (!carried.isEmpty()) CarriedToStderr(path, reason, carried);
      return reason;
    }
    // At the limit the oldest kept file is closed, with its removal check, before the new one
    // joins the end.
    if (open_.size() >= kKeptOpen) {
      Close(open_.front());
      open_.erase(open_.begin());
    }
    open_.push_back({path, folder, fd, NowMs(), {}});
    f = &open_.back();
  }
  // The lines a removed file took since the last look go first, in their order.
  const QByteArray& out = carried.isEmpty() ? bytes : carried.append(bytes);
  if (const int e = WriteAll(f->fd, out)) {
    Forget(f->fd);
    // Only the carried part goes to stderr here; the new line itself reaches stderr from Write,
    // which gets the returned reason.
    if (!carried.isEmpty()) CarriedToStderr(path, ErrnoText(e), carried.chopped(bytes.size()));
    return ErrnoText(e);
  }
  // Outside a cycle no file stays open: each line opens and closes its file.
  if (holding_)
    f->since.append(out);
  else
    Forget(f->fd);
  return {};
}

void LogFilePort::ToStderr(const QByteArray& bytes) { WriteAll(STDERR_FILENO, bytes); }

qint64 LogFilePort::NowMs() const {
  // One monotonic clock for the process, started on first use; only differences between its values
  // carry meaning.
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

LogFileWriter::LogFileWriter(std::shared_ptr<LogFilePort> port)
    : port_(port ? std::move(port) : std::make_shared<LogFilePort>()) {}

void LogFileWriter::Notice(const QString& text) {
  // Paths hold RoziRoruner names: they too stay on one line.
  port_->ToStderr((QStringLiteral("mvnd: ") + EscapeLogText(text) + QLatin1Char('\n')).toUtf8());
}

void LogFileWriter::Write(const QString& folder, const QString& base, const QString& time,
                          const QString& text) {
  const QString fileName = base + QStringLiteral(".log");
  QByteArray bytes;
  bytes.reserve(time.size() + text.size() * 3 + 8);
  bytes.append('[').append(time.toUtf8()).append("] ").append(text.toUtf8()).append("\r\n");
  const QString reason = port_->Append(folder, fileName, bytes);
  const auto failing = failing_.isEmpty() ? failing_.end() : failing_.find(base);
  if (reason.isEmpty()) {
    if (failing != failing_.end()) {
      failing_.erase(failing);
      Notice(QStringLiteral("the log file [%1] is written again")
                 .arg(QDir(folder).filePath(fileName)));
    }
    return;
  }
  const QString path = QDir(folder).filePath(fileName);
  const QString line = QLatin1Char('[') + time + QStringLiteral("] ") + text;
  const qint64 now = port_->NowMs();
  // The first failure of a base says why; later failures remind at most once per kReminderMs.
  // Failures at 0 s, 30 s and 61 s give notices at 0 s and 61 s only, and every refused line still
  // goes to stderr.
  if (failing == failing_.end()) {
    failing_.insert(base, now);
    Notice(QStringLiteral("cannot write the log file [%1] [%2]; its lines go to stderr until it "
                          "can be written again")
               .arg(path, reason));
  } else if (now - *failing >= kReminderMs) {
    *failing = now;
    Notice(QStringLiteral("the log file [%1] still cannot be written [%2]").arg(path, reason));
  }
  Notice(fileName + QStringLiteral(": ") + line);
}

const LogFileWriter::LocalNow& LogFileWriter::Now() {
  const qint64 second = QDateTime::currentSecsSinceEpoch();
  if (second != now_.second) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(second);
    now_ = {second, FormatDate(local, kLogTimeFormat), local.date()};
  }
  return now_;
}

LogFileWriter& Daemon::LogFiles() {
  if (!logFiles_) logFiles_ = std::make_shared<LogFileWriter>();
  return *logFiles_;
}

}  // namespace mvnz::mvnd
