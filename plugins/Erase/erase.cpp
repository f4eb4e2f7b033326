// The Erase plug-in: deletes one file permanently or into the Trash, optionally only
// when it is empty.
#include <QCheckBox>
#include <QLineEdit>

#include "library/catalogue.h"
#include "platform/fileops.h"
#include "plugins/dialog.h"
#include "plugins/framework.h"

namespace mvnz::plugin {
namespace {

using P = catalogue::param::Erase;

// How the action reads its stored values; the dialog shows a stored command by them.
// The mode: "1" empty files only, "0" every file, any other text no mode (nothing
// is deleted).
enum class Mode { EmptyOnly, AllFiles, None };
Mode ModeOf(const QString& emptyOnly) {
  if (emptyOnly == QLatin1String("1")) return Mode::EmptyOnly;
  if (emptyOnly == QLatin1String("0")) return Mode::AllFiles;
  return Mode::None;
}
bool Recycles(const QString& recycle) { return recycle != QLatin1String("0"); }

// No mode shows greyed, the box's third state.
Qt::CheckState ModeShown(const QString& emptyOnly) {
  switch (ModeOf(emptyOnly)) {
    case Mode::EmptyOnly: return Qt::Checked;
    case Mode::AllFiles: return Qt::Unchecked;
    case Mode::None: break;
  }
  return Qt::PartiallyChecked;
}

class EraseDialog final : public CommandDialog {
 public:
  EraseDialog() : CommandDialog(QStringLiteral("Erase"), QStringLiteral("Command: Erase"), 6) {
    file_ = addParameterBox(QStringLiteral("lblMessage"),
                            QStringLiteral("File to Delete (path+filename) :"),
                            QStringLiteral("txtSourcefile"), QStringLiteral("picShowPopup2"),
                            Browse::File, QStringLiteral("cmdBrowseFile"));
    emptyOnly_ = addCheckBox(QStringLiteral("chkEmptyOnly"), QStringLiteral("Empty Files Only"));
    recycle_ = addCheckBox(QStringLiteral("chkRecycle"), QStringLiteral("Move to Recycle Bin"));
    setRequired({file_});
    // A new command opens with both boxes clear.
    bindText(file_, P::File);
    bindCheck(emptyOnly_, P::EmptyOnly, ModeShown);
    bindCheck(recycle_, P::Recycle, OnWhen(Recycles));
  }

 private:
  QLineEdit* file_;
  QCheckBox* emptyOnly_;
  QCheckBox* recycle_;
};

void EraseFile(const QStringList& data) {
  const QString F = Param(data, P::File), E = Param(data, P::EmptyOnly),
                R = Param(data, P::Recycle);
  fileops::FileFacts facts;
  if (!fileops::regularFile(F, &facts)) {
    LogWarning(QStringLiteral("WARNING_ERASE: Sourcefile [%1] not found!").arg(F));
    return;
  }
  const bool empty = facts.size == 0;
  QString what;
  if (ModeOf(E) == Mode::EmptyOnly && empty)
    what = QStringLiteral("empty file");
  else if (ModeOf(E) == Mode::AllFiles)
    what = QStringLiteral("file");
  else
    return;  // not empty in empty-only mode, or no mode at all: nothing to do

  fileops::Outcome o;
  if (Recycles(R)) {
    LogProgress(QStringLiteral("Moving %1 [%2] to recycle bin").arg(what, F));
    // A failed trash leaves the file where it is, never deletes it permanently, and is
    // reported like a refused delete.
    o = fileops::trashFile(F);
  } else {
    LogProgress(QStringLiteral("Deleting %1 [%2]").arg(what, F));
    o = fileops::deleteFile(F);
  }
  if (!o.ok())
    LogError(QStringLiteral("ERROR_ERASE: Could not delete file [%1] [%2]").arg(F, o.errorText));
}

class EraseSetup final : public SetupBase {
 protected:
  const Descriptor& descriptor() const override {
    static const Descriptor d =
        MakeDescriptor(QStringLiteral("Erase"), QStringLiteral("erase"), QStringLiteral("File"),
                       QStringLiteral("Mervane Plugin: Erase"), DialogKind::Dialog, 3);
    return d;
  }
  void RunAction(const QStringList& data) override { EraseFile(data); }
  void ShowDialog(const QStringList& data) override {
    EraseDialog dlg;
    dlg.Fill(data);
    dlg.exec();
  }
};

}  // namespace
}  // namespace mvnz::plugin

MVNZ_PLUGIN_FACTORY(mvnz::plugin::EraseSetup)
