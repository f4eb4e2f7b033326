#pragma once
// The runtime folder (paths::runtimeDir()) holds the local sockets. Whoever can write
// into it can plant a link where a socket is created or stand in for a socket, so it is
// used only when it is private to the effective user.
#include <QString>

namespace mvnz::runtimefolder {

// Readies the runtime folder and says whether it may be used: a missing folder is
// created with mode 0700; a real folder (not a link) owned by the effective user
// that no one else can write is narrowed to 0700. "" when usable; otherwise a message
// naming the folder and what is wrong (not a folder, a link, another owner,
// writable by group or others, cannot be read). The folders and links on the way to
// it must leave it in place too: each one is owned by root or the effective user,
// and no folder is writable by anyone else unless it is sticky (as /tmp).
QString prepare();

// Readies dir, the daemons' own folder (paths::lockDir(), paths::accountLockDir()),
// and says whether it may be used: the folders on its way as for prepare(); a missing
// folder is made (mode 0700) where the effective user may; the folder itself is a real
// folder no one else may write, owned by the effective user (narrowed to 0700); root
// too uses no folder another account owns (one made first by another account could
// hold a record of its making). "" when usable; otherwise why not.
QString prepareDaemonFolder(const QString& dir);

// Readies path, a socket name in the runtime folder, for a listener: the folder must
// be usable (prepare()), and what lies at path is removed only when it is a socket
// of the effective user on which no one listens (one left by an ended program). A
// socket another program listens on (another daemon of the user, on another
// configuration file), a link, any other file and another user's socket stay and are
// refused, the listener named by process and account. "" when the name is free;
// otherwise why not.
QString claimSocket(const QString& path);

}  // namespace mvnz::runtimefolder
