#pragma once
// The files each RoziRoruner placed in its own scan tree: what its script moved,
// copied or renamed there, its rejected files and its ErrorAction's moves. The listing
// leaves such a file out for that RoziRoruner while it stays as it was placed; any
// change (the file moved away and back, renamed, written, its mode changed: each gives
// it a new change time) makes it a new file again.
//
// The record of one configuration lives in one file beside the configuration's daemon
// lock (so one daemon at a time keeps it): one line per placed file, appended as it
// is placed, read again at the next start. A line that cannot be read is passed over,
// and a record that cannot be read or written is kept in memory only, which the
// caller hears once through TakeProblem. A record file another account owns or may
// write is not believed (it could name files to leave alone): it is written anew.
// Bounded: entries whose file is gone or changed are dropped whenever the file is
// rewritten (at each start, and once the appended lines outnumber the entries), and
// at most kCap entries are kept, the newest.
#include <sys/stat.h>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <utility>

namespace mvnz::mvnd {

class PlacedRecord {
 public:
  // A file's device and inode.
  using Key = std::pair<quint64, quint64>;
  // What else must stay the same: size, modification and change time (nanoseconds).
  struct Entry {
    qint64 size = 0;
    qint64 modified = 0;
    qint64 changed = 0;
    QByteArray path;  // where it was placed, whole (file-name bytes)
    qint64 order = 0;  // the order of placing, oldest first
  };
  using Files = QHash<Key, Entry>;
  static constexpr qsizetype kCap = 100000;

  explicit PlacedRecord(qsizetype cap = kCap) : cap_(cap) {}
  ~PlacedRecord();
  PlacedRecord(const PlacedRecord&) = delete;
  PlacedRecord& operator=(const PlacedRecord&) = delete;

  // Works with the record file at file ("" keeps it in memory only): when that is not
  // the file in use, the entries are read from it, the stale ones dropped and the file
  // rewritten.
  void Use(const QString& file);
  const QString& file() const { return file_; }

  // Notes that job placed the file at path (made whole from the working folder), as
  // st describes it.
  void Add(const QString& job, const QString& path, const struct stat& st);
  // The files job placed (a shared copy; empty when none).
  Files FilesOf(const QString& job) const { return jobs_.value(job); }
  // True when st is the file entry describes, unchanged.
  static bool Unchanged(const Entry& entry, const struct stat& st);
  // Forgets a file of job (it changed).
  void Forget(const QString& job, const Key& key);
  qsizetype size() const { return count_; }
  // Why the record could not be read or written, once per problem; then empty.
  QString TakeProblem();

 private:
  void Read();
  // Drops the entries whose file is gone or changed, keeps the newest kCap, and
  // writes the file anew.
  void Compact();
  void Rewrite();
  void Append(const QString& job, const Key& key, const Entry& e);
  void Problem(const QString& why);

  qsizetype cap_;
  QString file_;
  QHash<QString, Files> jobs_;
  qsizetype count_ = 0;
  qint64 nextOrder_ = 0;
  qsizetype appended_ = 0;  // lines appended since the file was last written whole
  int fd_ = -1;             // the file, open for appending
  QString problem_;
  bool problemSaid_ = false;
};

}  // namespace mvnz::mvnd
