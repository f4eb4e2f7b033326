#pragma once
// Walking a path one folder at a time, for the file operations: each level is opened
// from the one before it without following a link, and a symbolic link met on the way
// is followed only when root or this process's own account owns it (its target is
// then walked the same way, from where the link stands). A level to make is made in
// the folder opened before it and opened again without following a link, so whatever
// is swapped in between the check and the use is never followed.
#include <sys/stat.h>
#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <functional>

#include "platform/fileops.h"

namespace mvnz::fileops {

// A fresh temporary name for a file named name (not yet taken when made, by chance alone).
QString temporaryName(const QString& name);
// Opens a fresh hidden temporary file in the folder dir for a file named name,
// exclusively created (never through a link) with mode, less the umask or as the
// folder's default ACL gives it.
int openTemporaryAt(int dir, const QString& name, QByteArray* temp, mode_t mode = 0600);
// Reads the whole file open at fd from its start; 0 or an errno.
int readFromStart(int fd, QByteArray* out);
// Makes bytes the whole content of the file open at fd: written from its start, the
// rest cut off, flushed; 0 or an errno.
int overwrite(int fd, const QByteArray& bytes);
// As overwrite, for a file whose content is old: a write failing part way (a full file
// system) puts old back, *back 0 when it did, else its errno. 0 or the write's errno.
int overwriteKeeping(int fd, const QByteArray& bytes, const QByteArray& old, int* back);

}  // namespace mvnz::fileops

namespace mvnz::fileops::walk {

// True when a link of this owner is followed: root's, this process's own account's, or
// the account this thread reaches files as.
bool trusted(uid_t owner);
// The refusal of the link at shown, owned by owner.
Outcome refused(const QString& shown, uid_t owner);

// Which missing levels a walk makes: none, every level of the path as given (never one
// a link's target names), or the path's last level only.
enum class Make { None, Every, Last };

// Opens the folder path names (O_PATH); -1 with *why set otherwise: TargetFolderMissing
// (a level missing and not to be made), UntrustedLink, AccessDenied (a level to make
// in a write-protected folder) or Failed (*error ENOTDIR: a level is no folder).
// onCreated is told each level made, as the given path spells it.
int openFolder(const QByteArray& path, Make make,
               const std::function<void(const QString&)>& onCreated, Outcome* why,
               int* error = nullptr);

// Opens the entry name of the folder dir (not taken over) with flags; a link there is
// followed only when trusted, its target walked from dir. shownFolder is dir's path
// for messages. -1 with *why and *error (the errno of the failed open) otherwise.
int openEntry(int dir, const QByteArray& name, const QByteArray& shownFolder, int flags,
              mode_t mode, Outcome* why, int* error = nullptr);

// The status of the entry name of dir (whose path is shownFolder): a trusted link's
// target's, else the entry's own. 0 or an errno; a link of another account is never
// followed: ELOOP, with *why naming it.
int statEntry(int dir, const QByteArray& name, const QByteArray& shownFolder, struct stat* st,
              Outcome* why = nullptr);

}  // namespace mvnz::fileops::walk
