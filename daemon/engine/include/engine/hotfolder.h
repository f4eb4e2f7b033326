#pragma once
// The file list of a RoziRoruner's turn: its hot folder listed through the input and
// reject filters, rejected files left, deleted or moved, oldest first on request, and
// cut to its first free file for single-file handling.
#include <QString>

#include "daemon/core.h"
#include "engine/engine.h"

namespace mvnz::engine {

// Fills FileList and FilesPending of RoziRoruner `index`.
void GetFileList(mvnd::Daemon& d, EngineServices& s, int index);
// Empties the file state of a RoziRoruner.
void ResetFileList(mvnd::RoziRoruner& r);
// Deletes a rejected file of RoziRoruner `index` once it is free.
void DeleteRejectedFile(mvnd::Daemon& d, EngineServices& s, int index, const QString& path);
// Moves a rejected file once it is free, replacing a file of its name at the target.
void MoveRejectedFile(mvnd::Daemon& d, EngineServices& s, int index, const QString& source,
                      const QString& destination);
// Creates every missing level of path. Quiet: no progress lines and errors ignored;
// otherwise a failure is logged (RoziRoruner `index`), sets LastCommandError and gives
// false.
bool BuildFolderPath(mvnd::Daemon& d, EngineServices& s, int index, const QString& path,
                     bool quiet);
// Removes the stale temporaries (fileops::removeStaleTemporaries) from the folders the
// enabled RoziRoruners write into that are known before a file is listed: the reject
// folder, the ErrorAction move folders and the folders of the Relocate and Duplicate
// destinations, their tokens read as for a file in the scan folder.
void SweepStaleTemporaries(mvnd::Daemon& d, EngineServices& s);

}  // namespace mvnz::engine
