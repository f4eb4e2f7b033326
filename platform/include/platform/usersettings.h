#pragma once
// The per-user settings folder (paths::userSettingsDir()) as the programs write it.
//
// Root running with another account's environment (sudo -E keeps HOME) writes into that
// account's settings folder; what it makes there is handed to that account, so the
// account's own programs can still read and keep their settings. An account that finds
// its folder unusable (made by root before) is told why.
#include <QString>

namespace mvnz::usersettings {

// Why this process cannot read and keep its settings in the folder: a folder or file
// there that it may not write or read, or a folder it may not make; "" when it can.
QString fault();

// Makes the folder when missing (mode 0700), handed over as hand() does; false when
// there is no folder afterwards.
bool prepare();

// After root wrote path (the folder itself, or a file or folder directly in it) for
// another account: gives it, and the folder, to that account. Only what root owns is
// given, never through a link, and no file with a second name.
void hand(const QString& path);

}  // namespace mvnz::usersettings
