#pragma once
// Safe file operations shared by the daemon's built-in actions, its reject handling
// and the file plug-ins. A file given to the system is never lost: no step removes
// a source or a target before its replacement is safely in place, and a source and
// target naming the same file (through another spelling, a link or a hard link) is
// detected before anything is touched.
//
// Paths are followed one folder at a time from "/" (or the working folder), and a
// symbolic link met on the way, at any level, is followed only when root or this
// process's own account owns it: a link another account planted where a file is put,
// a folder is made, a file is read from or removed, is never followed, and the
// operation fails with UntrustedLink, its text naming the link and its owner. A folder
// made on the way is made in the folder opened before it and then opened without
// following a link, so nothing swapped in between is followed either.
//
// A write-protected file (none of its three write permission bits set) cannot be
// deleted, trashed or replaced, whoever runs the process: the operation fails with
// AccessDenied and the file stays as it was. It can still be read, copied and moved.
// A write-protected folder likewise keeps its entries: nothing is removed from it,
// moved out of it or written into it.
#include <sys/stat.h>

#include <QByteArray>
#include <QDateTime>
#include <QFileDevice>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace mvnz::fileops {

// File names are bytes, and a path text carries them without loss: bytes that form
// UTF-8 are their characters, each byte that does not is the code unit U+DC00 + byte
// (U+DC80..U+DCFF). Every operation here encodes its paths this way, and whatever
// lists a folder decodes the names so, so a name that is not UTF-8 is still moved,
// copied and deleted. For valid UTF-8 both give what Qt gives.
QByteArray encodeName(const QString& path);
QString decodeName(const QByteArray& bytes);
// The path holds bytes that are not UTF-8 (decodeName's U+DC80..U+DCFF): this program
// can work on the file, but no text that another program or a unit takes can name it.
bool holdsNonUtf8(const QString& path);
// The path with every link resolved and made absolute (realpath), in the same lossless
// text; empty when some part of it cannot be resolved (missing, a loop, denied).
QString canonicalPath(const QString& path);

enum class Status {
  Ok,
  SourceMissing,  // source does not exist (or is not a regular file)
  TargetExists,   // target exists and replacing was not allowed
  SameFile,       // source and target are one file
  TargetFolderMissing,
  AccessDenied,  // a write-protected file or folder would change; errorText names it
  UntrustedLink,  // a link of another account is on the way; errorText names it and its owner
  Failed,  // any other failure; errorText says what
};

struct Outcome {
  Status status = Status::Ok;
  QString errorText;  // the system's error text, for log lines
  bool ok() const { return status == Status::Ok; }
};

enum class Replace { No, Yes };

// The file a listing found: the scan folder it was listed from (reached as written),
// its path below that folder ("name", "sub/name") and the device and inode it had.
struct ListedFile {
  QString root;
  QString relative;
  quint64 device = 0;
  quint64 inode = 0;
};

// While a ListedScope lives, an operation below whose source (or file to delete) is
// the listed file's path, however spelt, reaches that file from the scan folder (itself
// reached by the rule for links above) one real folder at a time: a folder on the way that has been replaced by a symbolic
// link (or anything but a folder) is never passed, and the file is acted on only
// while its name still holds the device and inode the listing saw. Either failure
// leaves everything untouched and is reported as Failed, naming what changed. Every
// other path, and every target, follows the rule for links above. One scope at a time
// per thread; an inner scope stands in for the outer one until it ends.
class ListedScope {
 public:
  explicit ListedScope(ListedFile file);
  ~ListedScope();
  ListedScope(const ListedScope&) = delete;
  ListedScope& operator=(const ListedScope&) = delete;

 private:
  ListedFile file_;
  const ListedFile* previous_;
};

// While a PlacedScope lives, each file that a move or copy on this thread put in place
// is told to it: the target as given and the file's status as it arrived (the name
// not followed). Plug-ins run on the daemon's thread through this same library, so
// what their moves and copies place is told too. One scope at a time per thread; an
// inner scope stands in for the outer one until it ends.
class PlacedScope {
 public:
  using Heard = std::function<void(const QString& target, const struct stat& placed)>;
  explicit PlacedScope(Heard heard);
  ~PlacedScope();
  PlacedScope(const PlacedScope&) = delete;
  PlacedScope& operator=(const PlacedScope&) = delete;

 private:
  Heard heard_;
  const Heard* previous_;
};

// Moves a file. Replace::No never replaces an existing target (RENAME_NOREPLACE);
// Replace::Yes replaces it atomically. Across file systems: copy to a temporary name
// beside the target, flush, rename into place, flush the target's folder, keep time
// stamp and mode, and only then remove the source; a failed copy or folder flush
// leaves the source untouched and no copy. Within one file system the target's folder
// is flushed after the rename, or by the open FolderSyncBatch. The source is
// watched all the while (a read lease where one can be taken, and its size, mtime and
// ctime): a change before it is removed abandons the move and leaves the source.
// The copy keeps the source's owner and group where this process may give them (as
// root); it keeps the set-user-id and set-group-id bits only when it does.
Outcome moveFile(const QString& source, const QString& target, Replace replace);
// Folder flushes gathered over many moves on this thread. While a batch is open, a
// move within one file system (and the removal of a moved source on another) leaves
// the flush of the folders it changed to the batch, which flushes each folder once
// when it closes or flush() is called. A file is in one of its two places at every
// instant; these flushes only settle which one a power cut leaves it in. A copy's
// own folder flush before its source goes is never deferred. A batch opened while
// another is open joins the outer one.
class FolderSyncBatch {
 public:
  FolderSyncBatch();
  ~FolderSyncBatch();  // flushes what is still noted
  FolderSyncBatch(const FolderSyncBatch&) = delete;
  FolderSyncBatch& operator=(const FolderSyncBatch&) = delete;
  // Notes a folder to flush.
  void note(const QString& folder);
  // Flushes every folder noted so far, once each; the first failure names its folder.
  Outcome flush();
  // True the first time a file is moved or copied into folder while the batch is open:
  // only then are its stale temporaries looked for.
  bool firstWriteInto(const QString& folder);

 private:
  FolderSyncBatch* outer_;
  QSet<QString> folders_;
  QSet<QString> cleaned_;
};

// Copies a file through a temporary name beside the target, then renames it into
// place; time stamp kept. The copy is owned by this process's user and takes the
// source's mode less the set-id bits and less the umask.
Outcome copyFile(const QString& source, const QString& target, Replace replace);
// Removes a file permanently.
Outcome deleteFile(const QString& path);
// Moves a file to the freedesktop.org Trash: the user's ($XDG_DATA_HOME/Trash) for a
// file on its volume, else the volume's ("$top/.Trash/$uid" or "$top/.Trash-$uid").
// The file is renamed from its folder's descriptor, never copied, under its own name
// or the first free "name.N", after an info file (created exclusively) has recorded
// its path, as bytes, and the time. A failed trash never deletes permanently.
Outcome trashFile(const QString& path);
// For tests: runs hook once, in the next operation on this thread that acts on the
// listed file (its rename into the Trash or to a target, or its opening to be copied),
// between the checks of the file and that act (what a user can do in that instant).
void beforeNextListedAct(std::function<void()> hook);
// Temporary copies are named "." + the target's name cut to at most 200 bytes at a
// character boundary + ".mvnz-" + six random letters or digits, so the name always
// fits the 255-byte limit of a file name.
QString cutToBytes(const QString& name, int maxBytes);
bool isTemporaryName(const QByteArray& name);
// Removes the temporaries of that pattern in folder that a run which ended early left
// behind: regular files owned by this user, last changed before this process started
// and open in no process (a copy holds its temporary open until it is renamed into
// place). Every move or copy into a folder does this first (within a
// FolderSyncBatch, the first one into each folder).
void removeStaleTemporaries(const QString& folder);
// The mode bits left of mode by this process's umask (read without changing it).
// What the programs create has a fixed mode that a stricter umask narrows further:
// folders 0755, logs 0644, settings and a user's own registry store 0600. What other
// accounts must read is given its mode whatever the umask: the machine's registry
// store (0644, in 0755 folders) and a new configuration file (0644).
int underUmask(int mode);
// mode as Qt permission flags, exactly.
QFileDevice::Permissions permissionFlags(int mode);
// The same less the umask, for a QSaveFile's temporary before it is written.
QFileDevice::Permissions createPermissions(int mode);
// Creates a folder (mode 0755 less the umask) and its missing parents; a level that
// appears concurrently is success. onCreated is called with each level this call made.
// Stops at the first level that cannot be made; the levels made before it stay.
Outcome makeFolders(const QString& path,
                    const std::function<void(const QString&)>& onCreated = {});
// As makeFolders, for a folder every account must pass (the machine's registry store):
// each level this call makes gets mode 0755, whatever the umask.
Outcome makeSharedFolders(const QString& path);
// As makeFolders, for a folder private to this account (its settings and its own
// registry store): each level this call makes gets mode 0700, whatever the umask.
Outcome makePrivateFolders(const QString& path);
// AccessDenied when removing or replacing path would change a write-protected file
// or the entries of a write-protected folder; Ok otherwise (also for a missing path).
Outcome checkRemovable(const QString& path);
// What a regular file (links followed) is like; false when path names none.
struct FileFacts {
  qint64 size = 0;
  QDateTime modified;  // local time
};
bool regularFile(const QString& path, FileFacts* facts = nullptr);
// True when both names denote one existing file (same device and inode).
bool sameFile(const QString& a, const QString& b);
// True when target names source's own entry, a regular file (the same name in the
// same folder, however either path spells it): a move or copy there has nothing to
// do, and the open PlacedScope hears of the file as put in place. Another name of the
// file (a hard link, a symbolic link) is no such entry.
bool alreadyInPlace(const QString& source, const QString& target);

// ---- Writing a file whole ---------------------------------------------------------

enum class Whole {
  Written,
  NoNewFile,     // the folder takes no new file from this process; nothing changed
  OwnerNotKept,  // the old file's owner or group cannot be given to a new file; nothing changed
  NotKept,       // a new file would lose the old one's other names or an extended attribute
                 // (its ACL among them); errorText says which; nothing changed
  MountPoint,    // the file is mounted at its path (a bind mount): no new file can take its
                 // place there; nothing changed
  Denied,        // the file itself may not be written (mode, or write-protected); nothing changed
  Failed,        // errorText says what
};

struct WholeOutcome {
  Whole status = Whole::Written;
  QString errorText;
  // rewriteInPlace failed after it began writing and put the old bytes back whole.
  bool restored = false;
  bool ok() const { return status == Whole::Written; }
};

// Whether the old file's owner and group must pass to its replacement.
enum class OwnerRule { Keep, KeepIfAble };
// Whether the old file's extended attributes (its ACL among them) must pass to its
// replacement, and a file with more than one name must not be replaced.
enum class AttributeRule { Keep, KeepIfAble };

// Writes bytes as the whole new content of path (a regular file or none; never a
// link): to a temporary file beside it that takes the old file's owner, group, mode
// and every extended attribute (none there: made with newMode as any new file there,
// the umask or the folder's default ACL applied), flushed, then
// renamed over path and the folder flushed. Nothing at path changes unless the whole
// new file goes into place. With OwnerRule::KeepIfAble an owner that cannot be kept
// becomes this process's user, and the set-id bits are dropped then. A file with more
// than one name, or an attribute the new file does not take, is NotKept, unless
// AttributeRule::KeepIfAble: then the other names keep the old bytes and the
// attributes that cannot be set are left off.
WholeOutcome replaceWhole(const QString& path, const QByteArray& bytes, int newMode,
                          OwnerRule rule, AttributeRule attributes = AttributeRule::Keep);
// Rewrites the existing regular file at path in place: opened without following a
// link, its old bytes read, the new ones written over them from the start, the rest
// cut off and flushed. Owner, group, mode, attributes, inode and every name stay; a
// reader meanwhile may find old and new bytes mixed. A write failing part way (a full
// file system) puts the old bytes back where they were, which needs no new space, and
// says so (restored).
WholeOutcome rewriteInPlace(const QString& path, const QByteArray& bytes);
// True when this process may open the file at path for writing (its effective ids).
bool mayWrite(const QString& path);

// Opens the regular file at path for appending, created (mode less the umask) when
// missing; its folder must exist (TargetFolderMissing otherwise). A link at path is
// followed only when root or this account owns it. A file with a second name in a
// folder another account may write to (not root's or this account's, or writable by
// group or others) is refused: it may be that account's hard link to a file it could
// not write. The descriptor, or -1 with *why.
int openForAppend(const QString& path, int mode, Outcome* why);
// UntrustedLink when a link of another account stands on the way to the folder that
// would hold path, among the levels that exist; Ok otherwise.
Outcome checkWay(const QString& path);
// Where a write through path goes: path itself, or where the links standing at it lead,
// each followed only when root or this account owns it, the folders on the way by the
// same rule; a link to a missing file leads to that file. Ok with *target set;
// UntrustedLink naming a link of another account; Failed when a link cannot be
// followed (a loop, a folder that may not be searched).
Outcome linkDestination(const QString& path, QString* target);
// For tests: runs hook once, the next time an operation on this thread has reached
// the folder level (as written, or as a link's target names it), by opening it or by
// making it, and before it is used.
void atNextLevel(const QString& level, std::function<void()> hook);

// Creates one folder level. A folder that exists already (also one that appears
// concurrently) is success; *created tells whether this call made it. AccessDenied,
// naming the parent, when the parent is write-protected.
Outcome makeFolder(const QString& path, bool* created = nullptr);
// Removes a folder only when it is empty (never recursive); AccessDenied when the folder
// or the one holding it is write-protected.
Outcome removeEmptyFolder(const QString& path);
// Names of the real subfolders of path, sorted by name: directory links and
// hidden entries (names beginning with ".") are left out. A missing path gives
// SourceMissing with no names.
Outcome listSubfolders(const QString& path, QStringList* names);

// A folder opened once (as written), whose tree is then listed and pruned by folder
// descriptors: each folder below it is reached from it one real folder at a time,
// never through a link, so whatever is renamed or swapped for a link meanwhile,
// nothing outside the folder opened is listed or removed. Folders below it are named
// by their path relative to it ("a/b"; "" is the folder itself).
class FolderTree {
 public:
  explicit FolderTree(const QString& path);
  ~FolderTree();
  FolderTree(const FolderTree&) = delete;
  FolderTree& operator=(const FolderTree&) = delete;

  // Ok once the folder is open; SourceMissing when path names nothing.
  const Outcome& opened() const { return opened_; }
  // As listSubfolders, for the folder at relative. A folder on the way that is no
  // longer a real folder (a link?) fails with a text naming it.
  Outcome listSubfolders(const QString& relative, QStringList* names) const;
  // Removes the folder at relative only when it is empty (never recursive, never a
  // link); SourceMissing when it has gone; AccessDenied as removeEmptyFolder.
  Outcome removeEmptyFolder(const QString& relative) const;

 private:
  int openBelow(const QStringList& levels, int flags, Outcome* why) const;

  QString path_;
  int fd_ = -1;
  Outcome opened_;
};

}  // namespace mvnz::fileops
