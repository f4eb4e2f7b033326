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
bool HasMode(const QString& emptyOnly) {
  return emptyOnly == QLatin1String("0") || emptyOnly == QLatin1String("1");
}
bool Recycles(const QString& recycle) { return recycle != QLatin1String("0"); }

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
  }
  void Fill(const QStringList& data) {
    const QStringList shown = AsRun(data);
    FillBox(file_, shown, P::File);
    FillCheck(emptyOnly_, shown, P::EmptyOnly);
    FillCheck(recycle_, shown, P::Recycle);
  }

 protected:
  QStringList Collect() const override {
    return {file_->text(), CheckText(emptyOnly_), CheckText(recycle_)};
  }

 private:
  // A stored command shown as it runs, so that Ok alone never changes what it does: a
  // mode other than "0" or "1" (none too) deletes nothing (greyed, stored "2"); a recycle
  // value other than "0" recycles (ticked, or greyed as stored). A new command (no file
  // yet) opens with both boxes clear.
  static QStringList AsRun(QStringList data) {
    if (Param(data, P::File).isEmpty()) return data;
    while (data.size() <= P::Recycle) data << QString();
    QString& mode = data[P::EmptyOnly];
    if (!HasMode(mode)) mode = QStringLiteral("2");
    QString& recycle = data[P::Recycle];
    if (Recycles(recycle) && recycle != QLatin1String("2")) recycle = QStringLiteral("1");
    return data;
  }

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
  if (E == QLatin1String("1") && empty)
    what = QStringLiteral("empty file");
  else if (E == QLatin1String("0"))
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
