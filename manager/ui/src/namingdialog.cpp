/*
 * NamingDialog serves both adding and renaming a RoziRoruner. Its mode picks the object names,
 * title and header text. tryAccept checks the typed name with RefuseRoziRorunerName, then changes
 * the session and the combo box together. AddRoziRorunerDialog and RenameRoziRorunerDialog build
 * the dialog, fill its name box and run it modally.
 */
#include "manager/ui/namingdialog.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/vistrel.h"
#include "manager/naming.h"
#include "manager/session.h"
#include "platform/prompts.h"

namespace mvnz::manager::ui {

NamingDialog::NamingDialog(Mode mode, Session& session, QComboBox* list, QWidget* parent)
    : QDialog(parent), mode_(mode), session_(session), list_(list) {
  const bool add = mode == Mode::Add;
  setObjectName(add ? QStringLiteral("frmAddRoziRoru") : QStringLiteral("frmRenameRoziRoru"));
  setWindowTitle(add ? QStringLiteral("Add RoziRoruner") : QStringLiteral("Rename RoziRoruner"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(controls::makeHeaderPanel(
      add ? QStringLiteral("Name of Roziroruner") : QStringLiteral("Enter New RoziRoruner Name:"), this));
  box_ = new QLineEdit(this);
  box_->setObjectName(add ? QStringLiteral("txtAddRoziRoru") : QStringLiteral("txtRenameRoziRoru"));
  box_->setToolTip(QStringLiteral("name of new filescanner"));
  // About 32 average characters wide.
  box_->setMinimumWidth(box_->fontMetrics().averageCharWidth() * 32);
  layout->addWidget(box_);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
  ok->setObjectName(QStringLiteral("cmdAdd"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel->setObjectName(QStringLiteral("cmdCancel"));
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { tryAccept(); });
  // Cancelling an add clears the box; a rename keeps its text.
  connect(cancel, &QPushButton::clicked, this, [this, add] {
    if (add) box_->clear();
    reject();
  });
  box_->installEventFilter(this);
  // Deferred to the event loop, so a text the caller sets after construction (as both helpers do)
  // is the one selected.
  QTimer::singleShot(0, box_, [this] { box_->selectAll(); });
}

bool NamingDialog::eventFilter(QObject* watched, QEvent* event) {
  // Whenever the name box gets the focus (Tab, a click, back from a message box) its
  // whole text is selected, so typing replaces the name. After the event, as a click
  // places the cursor once the box has the focus. A context menu closing is no new focus.
  if (watched == box_ && event->type() == QEvent::FocusIn &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
    QTimer::singleShot(0, box_, [this] { box_->selectAll(); });
  return QDialog::eventFilter(watched, event);
}

bool NamingDialog::tryAccept() {
  const QString name = box_->text();
  // An add passes -1, so no entry is exempt; a rename passes its own index, so keeping the same
  // name is not refused as a duplicate.
  const int self = mode_ == Mode::Rename ? list_->currentIndex() : -1;
  if (const std::optional<NameRefusal> refusal = RefuseRoziRorunerName(session_.model, name, self)) {
    prompts::message(refusal->text, refusal->title, prompts::Icon::Exclamation);
    // After a refusal the focus goes back with the whole name selected, so typing replaces it.
    box_->setFocus();
    box_->selectAll();
    return false;
  }
  if (mode_ == Mode::Add) {
    // The session adds the record and returns its index; the list gets the name and that index is
    // selected, which makes the page show the new record.
    const int index = session_.AddRoziRoruner(name);
    list_->addItem(name);
    list_->setCurrentIndex(index);
    box_->clear();
  } else {
    // A failed rename returns false and leaves the dialog open with the list unchanged.
    if (!session_.RenameRoziRoruner(self, name)) return false;
    list_->setItemText(self, name);
  }
  accept();
  return true;
}

void AddRoziRorunerDialog(Session& session, QComboBox* list, QWidget* parent) {
  NamingDialog d(NamingDialog::Mode::Add, session, list, parent);
  // Replaces the title the constructor set.
  d.setWindowTitle(QStringLiteral("Add Roziroruner"));
  // The suggested name counts on from the records there are: with 3, it is "RoziRoruner4".
  d.nameBox()->setText(QStringLiteral("RoziRoruner") + QString::number(session.RoziRorunerCount() + 1));
  d.exec();
}

void RenameRoziRorunerDialog(Session& session, QComboBox* list, QWidget* parent) {
  // Without a selection nothing opens.
  if (list->currentIndex() < 0) return;
  NamingDialog d(NamingDialog::Mode::Rename, session, list, parent);
  d.nameBox()->setText(list->currentText());
  d.exec();
}

}  // namespace mvnz::manager::ui
