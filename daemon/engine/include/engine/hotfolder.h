#pragma once
// The file list of a RoziRoruner's turn: its hot folder listed through the input and
// reject filters, rejected files left, deleted or moved, oldest first on request, and
// cut to its first free file for single-file handling.
#include <sys/stat.h>

#include <QHash>
#include <QString>
#include <optional>
#include <utility>

#include "daemon/core.h"
#include "engine/engine.h"

namespace mvnz::engine {

// Hears of the files RoziRoruner `index`'s turn places (its script's moves and copies,
// its rejected files, its ErrorAction's moves) and records those inside its own scan
// tree (the scan folder of the turn; with subfolders, any level below it) as placed,
// so that its listings leave them out.
class PlacedInTree {
 public:
  PlacedInTree(mvnd::Daemon& d, int index) : d_(d), index_(index) {}
  void operator()(const QString& target, const struct stat& st);

 private:
  mvnd::Daemon& d_;
  int index_;
  QString top_;  // the scan folder id_ is of
  std::optional<std::pair<quint64, quint64>> id_;
  QHash<QString, bool> inside_;  // folders already judged, by the path they were given
};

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
