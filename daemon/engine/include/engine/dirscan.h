#pragma once
// Listing of a hot folder and the input and reject filters.
//
// Only regular files are listed; names beginning with "." are hidden; symbolic links
// are never followed (a link to a folder is not entered, so a link loop ends, and a
// link to a file is not a file of the folder). Each folder's entries are taken in
// name order so the result does not depend on the file system; a folder's own files
// come before those of its subfolders.
#include <sys/stat.h>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

namespace mvnz::engine {

// Why a filter pattern gave no answer on a name.
struct PatternFault {
  QString pattern;
  QString text;             // the engine's error text
  bool unfinished = false;  // too complex for this name: neither a match nor a no-match
};
// Matches a file name against one filter pattern (the system's regular expressions). A
// pattern that cannot be used on this name matches nothing and fills *fault (text,
// unfinished).
using PatternMatcher =
    std::function<bool(const QString& subject, const QString& pattern, PatternFault* fault)>;
using PatternError = std::function<void(const QString& pattern, const QString& error)>;

// Splits an input or reject filter into its patterns: every "*" is removed and the
// rest split at ";". "*" and "*.*" stay whole (they accept every name).
QStringList SplitFilter(const QString& filter);
// Why the expression engine refuses one pattern of a split filter; empty when it
// takes it (an empty pattern, "*" and "*.*" never reach the engine).
QString FilterPatternError(const QString& pattern);
// True when a non-empty pattern matches the name; "*" and "*.*" match every name.
// onError hears of each pattern that could not be used on the name. When none matches
// and a pattern was too complex to finish on the name, the answer is unknown: that
// fault goes to *unfinished (its unfinished flag set) instead of onError.
bool MatchesAny(const QString& name, const QStringList& patterns, const PatternMatcher& match,
                const PatternError& onError = {}, PatternFault* unfinished = nullptr);

struct WalkEntry {
  const QString& folder;  // no trailing "/" (except the root folder "/")
  const QString& subdir;  // relative to the scan folder, "." at its top
  QString name;
  // The file the folder entry names: its device and inode (always known).
  quint64 device = 0;
  quint64 inode = 0;
  // What was read of the file, or nullptr when the walk left that to the caller
  // (WalkOptions::readFiles off): StatEntry reads it.
  const struct stat* st = nullptr;
  int folderFd = -1;             // the listed folder, open during the visit
  const char* rawName = nullptr;  // the entry's name as bytes
};

// Reads the status of an entry the walk did not read (links not followed); false when
// it is no longer a regular file.
bool StatEntry(const WalkEntry& entry, struct stat& st);

struct WalkOptions {
  bool recursive = false;
  bool withReadOnly = true;  // list files without any write permission bit
  // Read every file's status while listing. Off: a regular file whose folder entry
  // says so is visited with its device and inode only (where the folder's entries
  // give the inode the file has); the caller reads the rest when it needs it.
  bool readFiles = true;
  // Told of each folder listed, once its entries are read (fd open during the call;
  // self: its status when read).
  std::function<void(const QString& folder, int fd, const struct stat* self)> listed;
  // Folders never entered (reject folders inside the hot folder): device and inode.
  QSet<std::pair<quint64, quint64>> excluded;
  // Asked once for each folder that has subfolders, before they are looked at: adds the
  // folders below it never to enter (subdir as in WalkEntry).
  std::function<void(const QString& folder, const QString& subdir,
                     QSet<std::pair<quint64, quint64>>& excluded)>
      exclude;
};

// Folders a listing found without an entry, by path. A local file system gives a
// folder new times whenever an entry is made, removed or renamed in it, so a folder
// that a look (one stat, links followed) finds as it was then is still empty: an idle
// folder's turn costs that one look instead of a listing. A folder is remembered only
// on a local file system (a network one may show cached times), only once its times
// lie a second back (a clock may be coarse), and it is listed again at least every
// 30 seconds.
class EmptyFolders {
 public:
  // The clocks the marks are kept by: the wall clock that folder times are compared
  // with (nanoseconds since the epoch) and a steady one (milliseconds) for relisting.
  struct Clocks {
    std::function<qint64()> wallNanos;
    std::function<qint64()> steadyMs;
  };
  EmptyFolders();
  explicit EmptyFolders(Clocks clocks) : clocks_(std::move(clocks)) {}

  // True when the folder at path was found empty and is unchanged since.
  bool unchanged(const QString& path);
  // After the listing of the folder at path (fd still open): remembers it when it had
  // no entry other than hidden ones, forgets it otherwise.
  void listed(const QString& path, int fd, bool empty);

 private:
  struct Mark {
    bool local = false;  // on a file system whose folder times are trusted
    quint64 device = 0, inode = 0;
    qint64 modified = 0, changed = 0;  // nanoseconds since the epoch
    qint64 relistAt = 0;               // monotonic milliseconds: the mark ends
  };
  Clocks clocks_;
  QHash<QString, Mark> marks_;
};

// A scan folder opened once for its turn: the existence test and the start of the
// walk. Trailing "/" and a trailing "/." of the path are dropped (the path is updated);
// a link to the folder itself is followed.
class ScanFolder {
 public:
  enum class State {
    Missing,     // not there, or not a folder
    Unreadable,  // a folder that cannot be opened
    Open,
    StillEmpty,  // found empty before and unchanged since (see EmptyFolders): not opened
  };
  // With empties: a folder they hold as still empty is not opened, and the listing of
  // one that is opened is told to them.
  explicit ScanFolder(QString& path, EmptyFolders* empties = nullptr);
  ~ScanFolder();
  ScanFolder(const ScanFolder&) = delete;
  ScanFolder& operator=(const ScanFolder&) = delete;
  State state() const { return state_; }
  QString error() const { return error_; }  // why it could not be opened
  int release();                            // the open folder, now the caller's to close

 private:
  friend bool WalkFolder(ScanFolder&, const QString&, const WalkOptions&,
                         const std::function<void(const WalkEntry&)>&,
                         const std::function<void(const QString&, const QString&)>&);
  State state_ = State::Missing;
  int fd_ = -1;
  QString error_;
  EmptyFolders* empties_ = nullptr;
  QString path_;
};

// Lists the opened folder top (named folder) into visit(); onError(folder, description)
// for a folder that cannot be listed (the walk goes on with the others). Returns false,
// with onError told why, when top is not open. Walks once: the folder is closed after.
bool WalkFolder(ScanFolder& top, const QString& folder, const WalkOptions& options,
                const std::function<void(const WalkEntry&)>& visit,
                const std::function<void(const QString& folder, const QString& error)>& onError);
// The same walk of folder opened first.
bool WalkFolder(const QString& folder, const WalkOptions& options,
                const std::function<void(const WalkEntry&)>& visit,
                const std::function<void(const QString& folder, const QString& error)>& onError);

bool FileExists(const QString& path);
// The device and inode of the folder at path (links followed), if there is one.
std::optional<std::pair<quint64, quint64>> FolderId(const QString& path);
// True when the folder at path is the folder top (device and inode) or, with anyDepth,
// lies at any level below it. The folder itself is reached as named (links followed);
// from there it is the real tree that counts, as the listing sees it.
bool InsideFolder(const QString& path, std::pair<quint64, quint64> top, bool anyDepth);
// FileExists, keeping what it read of the file (links followed) in st.
bool StatFile(const QString& path, struct stat& st);
QString StripTrailingSlash(const QString& text);

}  // namespace mvnz::engine
