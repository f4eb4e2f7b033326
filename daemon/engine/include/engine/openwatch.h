#pragma once
// Opens and closes of the files in the folders it follows, counted from the kernel's
// notices (inotify), for a process that can neither lease other users' files nor read
// their descriptors. A notice names the folder entry a process opened or closed,
// whoever the process runs as.
//
// Only what was seen from the start is known: a file that was already there when its
// folder was first followed, or was renamed into it, may have been opened before, and
// stays unknown until a close of an open never seen says its opener let it go. So does
// a file made here without its maker's open (a link to a file made and opened under
// another name, or one made unnamed and linked in): only the open that makes a file
// comes with its notice of creation. A lost notice (the queue overflowed) makes every
// file unknown again.
//
// The kernel merges a notice with the one queued just before it when both are alike and
// that one is unread, so two opens close together may count as one. A file written to,
// or made here (its maker is taken for a writer), is therefore unknown, whatever the
// count, until a writer's close; and this process catches up with the queue before
// each open and close of its own (catchUp), so its own notices are not merged with
// another process's.
#include <sys/stat.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <utility>

struct inotify_event;

namespace mvnz::engine {

class OpenWatch {
 public:
  enum class Opens { None, Some, Unknown };

  OpenWatch();
  ~OpenWatch();
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  // Follows the folder open at fd, listed under the path folder; self: its status when
  // already read. False when it cannot be followed (no notices, or the watch limit).
  bool follow(const QString& folder, int fd, const struct stat* self);
  // Whether processes (this one's own descriptors included) hold the entry name of the
  // followed folder open now; Unknown for a folder not followed.
  Opens opens(QStringView folder, const QByteArray& name);
  // Takes in the notices queued so far.
  void catchUp();

 private:
  struct Entry {
    int opens = 0;
    bool known = false;    // every open since the entry appeared has been seen
    bool writing = false;  // made or written to since the last close of a writer
    bool made = false;     // just made here: known if the next notice is its maker's open
  };
  struct Folder {
    dev_t dev = 0;
    ino_t ino = 0;
    QHash<QByteArray, Entry> entries;
  };
  void take(const inotify_event& e);
  void drop(int wd);
  // Entries whose maker's open did not follow their creation stay unknown.
  void settleMade();

  int fd_ = -1;
  QHash<int, Folder> folders_;  // by watch descriptor
  QHash<QString, int> byPath_;  // watch descriptor by the path the folder was listed under
  QList<std::pair<int, QByteArray>> made_;  // entries made since the last catch-up
};

}  // namespace mvnz::engine
