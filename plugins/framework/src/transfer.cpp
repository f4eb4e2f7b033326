/*
 * Move and copy commands for the plug-in framework. RunTransfer reads the command's fields by
 * catalogue index, builds a transfer::Request, and passes it to transfer::Run together with a
 * PluginSink. The sink turns each event the transfer reports into log lines in the plug-ins'
 * wording. ShowTransferDialog builds a TransferDialog whose boxes are bound to the same field
 * indices, so a stored command shows its switches as the action will read them. Move and copy
 * differ in captions, log words, and how the overwrite field is read.
 */
#include "plugins/transfer.h"

#include <QCheckBox>
#include <QLineEdit>

#include "library/catalogue.h"
#include "library/transfer.h"
#include "platform/fileops.h"
#include "plugins/dialog.h"
#include "plugins/framework.h"

namespace mvnz::plugin {
namespace {

using P = catalogue::param::Transfer;

transfer::Kind KindOf(Transfer kind) {
  // Any value other than Move maps to Copy.
  return kind == Transfer::Move ? transfer::Kind::Move : transfer::Kind::Copy;
}

// How the action reads its two switches; the dialog shows a stored command by them.
bool Replaces(Transfer kind, const QString& overwrite) {
  return transfer::OverwriteOf(KindOf(kind), overwrite) == transfer::Overwrite::Replace;
}
// Only the exact text "1" turns folder creation on; empty or any other text means off.
bool CreatesFolders(const QString& create) { return create == QLatin1String("1"); }

class TransferDialog final : public CommandDialog {
 public:
  explicit TransferDialog(Transfer kind)
      : CommandDialog(
            kind == Transfer::Move ? QStringLiteral("Relocate") : QStringLiteral("Duplicate"),
            kind == Transfer::Move ? QStringLiteral("Command: Relocate")
                                   : QStringLiteral("Command: Duplicate")) {
    // The kind picks the captions only; the bindings below are the same for both kinds.
    const bool move = kind == Transfer::Move;
    source_ = addParameterBox(QStringLiteral("lblSourceFile"),
                              move ? QStringLiteral("Sourcefile to Move (path+filename) :")
                                   : QStringLiteral("Sourcefile to Copy (path+filename) :"),
                              QStringLiteral("txtSourceFile"), QStringLiteral("picShowPopup2"),
                              Browse::File, QStringLiteral("cmdBrowseSource"));
    destination_ =
        addParameterBox(QStringLiteral("lblDestinationFile"),
                        move ? QStringLiteral("Destinationfile to Relocate to (path+filename) :")
                             : QStringLiteral("Destinationfile to Copy To (path+filename) :"),
                        QStringLiteral("txtDestinationFile"), QStringLiteral("Picture1"),
                        Browse::File, QStringLiteral("cmdBrowseDestination"));
    overwrite_ = addCheckBox(QStringLiteral("chkOverwrite"), QStringLiteral("Always Overwrite"));
    create_ =
        addCheckBox(QStringLiteral("chkAutoCreate"), QStringLiteral("AutoCreate Directories"));
    // A new command: both ticked.
    overwrite_->setChecked(true);
    create_->setChecked(true);
    setRequired({source_, destination_});
    // Each control is bound to the same index that RunTransfer reads, so Fill(data) shows what the
    // action will do.
    bindText(source_, P::Source);
    bindText(destination_, P::Destination);
    // The kind is captured because OverwriteOf reads the field differently for a move and a copy.
    bindCheck(overwrite_, P::Overwrite,
              OnWhen([kind](const QString& text) { return Replaces(kind, text); }));
    bindCheck(create_, P::CreateFolders, OnWhen(CreatesFolders));
  }

 private:
  QLineEdit* source_;
  QLineEdit* destination_;
  QCheckBox* overwrite_;
  QCheckBox* create_;
};

}  // namespace

namespace {

// The plug-ins' wording of a transfer's lines; progress only while AutoLog is on.
class PluginSink final : public transfer::Sink {
 public:
  // S and D are the source and destination texts put into every message, and word_ is RELOCATE or
  // DUPLICATE.
  PluginSink(bool move, const QString& S, const QString& D)
      : move_(move), word_(move ? QStringLiteral("RELOCATE") : QStringLiteral("DUPLICATE")),
        S_(S), D_(D) {}

  void sourceMissing() override {
    LogWarning(QStringLiteral("WARNING_%1: Sourcefile [%2] not found!").arg(word_, S_));
  }
  // Logged as an error, which also sets the module's error flag, and it names the destination.
  void overwriteOff() override {
    LogError(
        QStringLiteral("ERROR_%1: File [%2] exists & OVERWRITE=OFF, file not copied!").arg(word_, D_));
  }
  void folderCreated(const QString& level) override {
    LogProgress(QStringLiteral("Created directory [%1]").arg(level));
  }
  // No line: the move or copy reports its own failure.
  void folderFailed(const fileops::Outcome&) override { State().error = true; }
  void starting() override {
    LogProgress(QStringLiteral("%1 file [%2] to [%3]...")
                    .arg(move_ ? QStringLiteral("Moving") : QStringLiteral("Copying"), S_, D_));
  }
  void failed(const fileops::Outcome& o) override {
    // A refused target carries no error text, as the failed call raised none.
    const QString why = o.status == fileops::Status::TargetExists ? QString() : o.errorText;
    // With an empty why, the line ends in "[]".
    LogError(QStringLiteral("ERROR_%1: Could not %2 file [%3] to [%4] [%5]")
                 .arg(word_, move_ ? QStringLiteral("move") : QStringLiteral("copy"), S_, D_, why));
  }

 private:
  bool move_;
  QString word_, S_, D_;
};

}  // namespace

// Missing fields read as empty through Param. The sink and files live only for this call, so the
// outcome shows only in the log lines and the error flag.
void RunTransfer(Transfer kind, const QStringList& data) {
  const bool move = kind == Transfer::Move;
  transfer::Request r;
  r.kind = KindOf(kind);
  r.source = Param(data, P::Source);
  r.destination = Param(data, P::Destination);
  r.overwrite = transfer::OverwriteOf(r.kind, Param(data, P::Overwrite));
  r.createFolders = CreatesFolders(Param(data, P::CreateFolders));
  PluginSink sink(move, r.source, r.destination);
  transfer::Files files;
  transfer::Run(r, sink, files);
}

void ShowTransferDialog(Transfer kind, const QStringList& data) {
  TransferDialog dlg(kind);
  // Fill runs before exec so the dialog opens on the stored command. exec blocks until the dialog
  // closes, and its result is not used.
  dlg.Fill(data);
  dlg.exec();
}

}  // namespace mvnz::plugin
