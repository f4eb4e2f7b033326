/*
 * Carries out a command script's error action on a RoziRoruner's current file, offers the same
 * delete and move to scripts directly, and loads a new configuration. Failures are logged through
 * Services and marked by setting d.run.LastCommandError rather than thrown; caught exceptions are
 * logged in the same wording. DoOnError marks the script aborted first and clears that mark only
 * when Resume asks for it.
 */
#include "engine/erroraction.h"

#include <exception>

#include "daemon/queue.h"
#include "engine/dirscan.h"
#include "library/builtinreading.h"
#include "library/catalogue.h"
#include "library/transfer.h"
#include "library/waitdispatch.h"
#include "platform/paths.h"
#include "services.h"

namespace mvnz::engine {

namespace {

using detail::Services;
using fileops::Status;

// The current file of a pass, or null for a time-triggered run (no file list).
const FileTable* currentFile(const mvnd::RoziRoruner& r) {
  // A missing table, no pending files, or a table already past its last row all count as having no
  // current file.
  const FileTable* t = r.FileList.get();
  if (r.FilesPending <= 0 || !t || t->atEnd()) return nullptr;
  return t;
}

// The error line of a delete or move with no current file (a time-triggered run).
QString noCurrentFile(const QString& action) {
  return "ERROR_DO-ON-ERROR: Error while executing DoOnError function [DoOnError][No current file "
         "to " + action + "]";
}

// onlyIfEmpty "1" deletes only an empty regular file and "0" deletes any file; any other value, or
// a non-empty file under "1", returns without deleting and without flagging an error.
void killFile(const Services& s, const QString& path, const QString& onlyIfEmpty) {
  try {
    if (!FileExists(path)) {
      s.line(1, "WARNING_KILLFILE: Sourcefile [" + path + "] not found!");
      return;
    }
    fileops::FileFacts facts;
    if (onlyIfEmpty == QLatin1String("1") && fileops::regularFile(path, &facts) && facts.size == 0)
      s.autoLine(0, "Deleting empty file [" + path + "]");
    else if (onlyIfEmpty == QLatin1String("0"))
      s.autoLine(0, "Deleting file [" + path + "]");
    else
      return;
    const fileops::Outcome o = s.files.deleteFile(path);
    // A successful delete and either not-found warning return early, so the error flag below is
    // set only after a failed delete or an exception.
    if (o.ok()) return;
    if (o.status == Status::SourceMissing) {  // gone meanwhile
      s.line(1, "WARNING_KILLFILE: Sourcefile [" + path + "] not found!");
      return;
    }
    s.line(2, "ERROR_KILLFILE: Could not delete file [" + path + "] [][" + o.errorText + "]");
  } catch (const std::exception& e) {
    s.line(2, "ERROR_KILLFILE: Could not delete file [" + path + "] [][" +
                  QString::fromLocal8Bit(e.what()) + "]");
  }
  s.d.run.LastCommandError = true;
}

// The built-in move's wording of a transfer's lines ("[][why]": no error source).
class BuiltinSink final : public transfer::Sink {
 public:
  // Keeps references to the paths, so the sink must not outlive the strings it is given;
  // transferFile's parameters last for its whole run.
  BuiltinSink(const Services& s, const QString& source, const QString& destination)
      : s_(s), source_(source), destination_(destination) {}

  void sourceMissing() override {
    s_.line(1, "WARNING_RELOCATE: Sourcefile [" + source_ + "] not found!");
  }
  void overwriteOff() override {
    s_.line(2, "ERROR_RELOCATE: File [" + destination_ +
                   "] exists & OVERWRITE=OFF, file not copied!");
  }
  void folderCreated(const QString& level) override {
    s_.autoLine(0, "Created directory [" + level + "]");
  }
  void folderFailed(const fileops::Outcome& o) override {
    s_.line(2, CreateDirectoryError(transfer::FolderPart(destination_), o));
    s_.d.run.LastCommandError = true;
  }
  void starting() override {
    s_.autoLine(0, "Moving file [" + source_ + "] to [" + destination_ + "]...");
  }
  void failed(const fileops::Outcome& o) override { couldNotMove(o.errorText); }

  // Also used for an exception thrown out of the transfer, with the exception's text as the
  // reason.
  void couldNotMove(const QString& why) const {
    s_.line(2, "ERROR_RELOCATE: Could not move file [" + source_ + "] to [" + destination_ +
                   "] [][" + why + "]");
  }

 private:
  const Services& s_;
  const QString& source_;
  const QString& destination_;
};

void transferFile(const Services& s, const QString& source, const QString& destination,
                  const QString& overwrite, const QString& createFolders) {
  BuiltinSink sink(s, source, destination);
  // Starts as Failed so that a thrown exception still flags the error below.
  transfer::Result result = transfer::Result::Failed;
  try {
    const transfer::Request r{transfer::Kind::Move, source, destination, transfer::OverwriteOf(transfer::Kind::Move, overwrite),
                              createFolders == QLatin1String("1")};
    result = transfer::Run(r, sink, s.files);
  } catch (const std::exception& e) {
    sink.couldNotMove(QString::fromLocal8Bit(e.what()));
  }
  // Only these two results set the flag; any other result returned by Run leaves it as it was.
  if (result == transfer::Result::TargetExists || result == transfer::Result::Failed)
    s.d.run.LastCommandError = true;
}

// The ErrorAction's move of the current file into folder. The folder is not listed
// again for this RoziRoruner (a folder inside its scan folder would give the file back).
void moveAside(const Services& s, int index, const QString& file, const QString& folder,
               const QString& name) {
  // The destination is the folder joined with the file's own name; missing folders are always
  // created, and the overwrite value "1" is read through OverwriteOf.
  transferFile(s, file, paths::join(folder, name), QStringLiteral("1"), QStringLiteral("1"));
  // The folder is recorded only when FolderId yields an id and index still names a job.
  if (const auto id = FolderId(folder); id && index < s.d.jobs.RoziRoruners.size())
    s.d.jobs.RoziRoruners[index].OwnFolders.insert(*id);
}

}  // namespace

using P = catalogue::param::ErrorAction;

void DoOnError(mvnd::Daemon& d, int index, const ScriptParams& Params, const ScriptPorts& ports) {
  const Services s(d, ports);
  // An index outside the job list returns before anything is logged or marked.
  if (index < 0 || index >= d.jobs.RoziRoruners.size()) return;
  // Set before the action so that every way out, including an early return with no current file,
  // leaves the script aborted unless Resume clears it below.
  d.jobs.RoziRoruners[index].AbortScript = true;
  try {
    const mvnd::RoziRoruner& r = d.jobs.RoziRoruners[index];
    switch (builtins::ReadOnError(Params)) {
      case builtins::OnError::Delete: {
        s.autoLine(0, QStringLiteral("Executing [OnError] Command <Delete File>"));
        const FileTable* f = currentFile(r);
        // Without a file the action itself fails: the script ends, resume or not.
        if (!f) return s.line(2, noCurrentFile(QStringLiteral("delete")));
        // Deletion is unconditional here ("0"), and its failure is logged and flagged by killFile
        // rather than thrown, so the resume check still runs.
        killFile(s, f->filepathname(), QStringLiteral("0"));
        break;
      }
      case builtins::OnError::Move: {
        s.autoLine(0, QStringLiteral("Executing [OnError] Command <Move File>"));
        const FileTable* f = currentFile(r);
        if (!f) return s.line(2, noCurrentFile(QStringLiteral("move")));
        if (Params[P::MoveFolder].trimmed().isEmpty())
          // An empty folder would move the file to the top of the file system, one of
          // blanks into a folder of blanks wherever the daemon was started.
          s.line(2, "ERROR_DO-ON-ERROR: Destination folder is empty, file [" + f->filepathname() +
                        "] not moved!");
        else
          moveAside(s, index, f->filepathname(), Params[P::MoveFolder], f->filename());
        break;
      }
      case builtins::OnError::Abort:
        s.autoLine(0, QStringLiteral("Executing [OnError] Command <Abort CommandScript>"));
        break;
      case builtins::OnError::Stop:
        s.autoLine(0, QStringLiteral("Executing [OnError] Command <StopDaemon>"));
        mvnd::DoStopDaemon(d);
        break;
      case builtins::OnError::Fork:
      case builtins::OnError::None:
        break;
    }
    // Checked whatever the action's outcome, since failed deletes and moves only log and flag.
    if (builtins::Resumes(Params[P::Resume])) {
      d.jobs.RoziRoruners[index].AbortScript = false;
      s.autoLine(0, QStringLiteral("Resuming CommandScript after Error"));
    }
  } catch (const std::exception& e) {
    s.line(2, "ERROR_DO-ON-ERROR: Error while executing DoOnError function [][" +
                  QString::fromLocal8Bit(e.what()) + "]");
    // After an exception the script stays aborted even if Resume had cleared the mark; the bound
    // is checked again before indexing.
    if (index < d.jobs.RoziRoruners.size()) d.jobs.RoziRoruners[index].AbortScript = true;
  }
}

void KillFile(mvnd::Daemon& d, const QString& path, const QString& onlyIfEmpty,
              const ScriptPorts& ports) {
  killFile(Services(d, ports), path, onlyIfEmpty);
}

void TransferFile(mvnd::Daemon& d, const QString& source, const QString& destination,
                  const QString& overwrite, const QString& createFolders,
                  const ScriptPorts& ports) {
  transferFile(Services(d, ports), source, destination, overwrite, createFolders);
}

void DoLoadConfig(mvnd::Daemon& d, const QString& path, const ScriptPorts& ports) {
  const Services s(d, ports);
  try {
    if (!FileExists(path)) {
      s.line(1, "ERROR_LOADCONFIG: Configuration-file [" + path + "] not found!");
      d.run.LastCommandError = true;
      return;
    }
    // The daemon works one file at a time, and no other daemon works the file it takes.
    if (!d.ConfigLock.lock(path)) {
      s.line(2, "ERROR_LOADCONFIG: Could not load configuration-file [" + path + "] [][" +
                    d.ConfigLock.refusal() + "]");
      d.run.LastCommandError = true;
      return;
    }
    // Reached only after the lock is held; the path, the pending load and the stopped scan are all
    // set before the STOP,RELOAD,START command is posted.
    d.settings.ConfigPath = path;
    s.autoLine(0, "Loading configuration-file [" + path + "]");
    d.run.LoadConfigPending = true;
    d.run.ScanRunning = false;
    mvnd::PostCommand(d, QStringLiteral("STOP,RELOAD,START"));
  } catch (const std::exception& e) {
    s.line(2, "ERROR_LOADCONFIG: Could not load configuration-file [" + path + "] [][" +
                  QString::fromLocal8Bit(e.what()) + "]");
    d.run.LastCommandError = true;
  }
}

// An Outcome's own error text wins; otherwise the status gives a fixed text, and any status not
// listed gives an empty string.
QString OutcomeText(const fileops::Outcome& o) {
  if (!o.errorText.isEmpty()) return o.errorText;
  switch (o.status) {
    case Status::SourceMissing:
      return QStringLiteral("Source file not found");
    case Status::TargetExists:
      return QStringLiteral("Target exists");
    case Status::SameFile:
      return QStringLiteral("Source and target are the same file");
    case Status::TargetFolderMissing:
      return QStringLiteral("Target folder not found");
    default:
      return QString();
  }
}

// For example, path "/a/b" with no error text and status TargetFolderMissing gives
// "ERROR-CREATE_DIRECTORY: Could not create directory: [/a/b] [BuildFolderPath][Target folder not
// found]".
QString CreateDirectoryError(const QString& path, const fileops::Outcome& o) {
  return QStringLiteral("ERROR-CREATE_DIRECTORY: Could not create directory: [%1] [%2][%3]")
      .arg(path, QStringLiteral("BuildFolderPath"), OutcomeText(o));
}

void WaitSeconds(long n) {
  // For example, 2147483 seconds gives 2147483000 ms, within 2147483647, while 2147484 would give
  // 2147484000 and is skipped; zero or negative n skips too.
  if (n <= 0 || n > 2147483L) return;  // n * 1000 beyond the Long range skips the wait
  WaitMilliseconds(n * 1000);
}

}  // namespace mvnz::engine
