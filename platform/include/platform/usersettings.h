#pragma once
// The per-user settings folder (paths::userSettingsDir()) and the settings file in it
// ("MervaneZuri.ini", the daemon's and the manager's), as both programs read and write
// them.
//
// The folder is reached one level at a time (fileops' rule for links: a link is
// followed only when root or this process's own account owns it); the file is read
// only when it is a plain file with one name, and written whole through a new file
// renamed over it. Root running with another account's environment (sudo -E keeps
// HOME) reads and writes that account's folder as that account (its file-system ids
// and groups, on the calling thread alone): what it makes there is the account's, and
// nothing the account may not reach itself is reached through its files. New files
// are 0600 and new folders 0700, whatever the umask.
#include <QSettings>
#include <QString>
#include <functional>

namespace mvnz::usersettings {

// The settings file's path.
QString file();

// Why this process cannot read and keep its settings in the folder: a link of another
// account on the way, a folder or file there it may not use (another account's, or no
// plain file), a folder it may not make; "" when it can.
QString fault();

// Hands the file's values to look (none when there is no file yet); why they could not
// be read, "" when they were.
QString read(const std::function<void(QSettings&)>& look);

// Hands the file's values to change and writes what it leaves back as the whole file,
// making the folder when missing; why nothing was written, "" when it was (or nothing
// changed).
QString write(const std::function<void(QSettings&)>& change);

// After root made path, a folder directly in the settings folder, for another account
// (see above): gives it to that account. Only a folder root owns, never through a link.
void hand(const QString& path);

}  // namespace mvnz::usersettings
