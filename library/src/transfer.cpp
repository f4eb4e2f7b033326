#include "library/transfer.h"

#include "platform/paths.h"

namespace mvnz::transfer {

using fileops::Status;

QString FolderPart(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : path.left(slash);
}

Overwrite OverwriteOf(Kind kind, const QString& text) {
  if (text == QLatin1String("0")) return Overwrite::Off;
  if (kind == Kind::Copy || text == QLatin1String("1")) return Overwrite::Replace;
  return Overwrite::Keep;
}

Result Run(const Request& r, Sink& sink, Files& files) {
  if (!fileops::regularFile(r.source)) {
    sink.sourceMissing();
    return Result::SourceMissing;
  }
  // A destination that begins with a name of blanks names no place anyone chose: it
  // would land in the working folder under that name.
  if (const QString blank = paths::blankNameFault(r.destination); !blank.isEmpty()) {
    sink.failed({Status::Failed, blank});
    return Result::Failed;
  }
  // Another account's link on the way to the destination ends the transfer before
  // anything is looked at there or made.
  if (const fileops::Outcome way = fileops::checkWay(r.destination); !way.ok()) {
    sink.failed(way);
    return Result::Failed;
  }
  // The destination is the source's own name: the file already stands where it is to
  // go, so nothing is moved, copied or replaced. Reported as a failure, it would let
  // an ErrorAction delete the very file.
  if (fileops::alreadyInPlace(r.source, r.destination)) {
    sink.starting();
    return Result::Done;
  }
  // A move clears an existing destination first: one that may not go (write-protected,
  // or in a write-protected folder) ends the move before anything is made or said.
  if (r.kind == Kind::Move && r.overwrite == Overwrite::Replace &&
      fileops::regularFile(r.destination)) {
    if (const fileops::Outcome o = fileops::checkRemovable(r.destination); !o.ok()) {
      sink.failed(o);
      return Result::Failed;
    }
  }
  if (r.overwrite == Overwrite::Off && fileops::regularFile(r.destination)) {
    sink.overwriteOff();
    return Result::TargetExists;
  }
  if (r.createFolders) {
    const QString folder = FolderPart(r.destination);
    const fileops::Outcome o =
        folder.isEmpty() ? fileops::Outcome{}
                         : files.makeFolders(folder, [&sink](const QString& level) { sink.folderCreated(level); });
    if (o.status == Status::UntrustedLink) {  // swapped in while the folders were made
      sink.failed(o);
      return Result::Failed;
    }
    if (!o.ok()) sink.folderFailed(o);
  }
  sink.starting();
  const fileops::Replace replace =
      r.overwrite == Overwrite::Replace ? fileops::Replace::Yes : fileops::Replace::No;
  const fileops::Outcome o = r.kind == Kind::Move
                                 ? files.moveFile(r.source, r.destination, replace)
                                 : files.copyFile(r.source, r.destination, replace);
  if (o.ok()) return Result::Done;
  if (o.status == Status::TargetExists && r.overwrite == Overwrite::Off) {
    sink.overwriteOff();  // the destination appeared after the test above
    return Result::TargetExists;
  }
  if (o.status == Status::SourceMissing) {  // gone since the test above
    sink.sourceMissing();
    return Result::SourceMissing;
  }
  sink.failed(o);
  return Result::Failed;
}

}  // namespace mvnz::transfer
