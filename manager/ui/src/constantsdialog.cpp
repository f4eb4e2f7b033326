/*
 * Shows the constants dialog for either the global constants or the local constants of the
 * RoziRoruner shown when it opened. One box per constant, each with a folder-browse button, is
 * filled from the model. Edits are collected in edited_ and written back by apply only on Ok. The
 * preset-variables box, in contrast, writes into the model as it changes. The model record is
 * looked up again on each access through shown_, so a RoziRoruner removed meanwhile yields null
 * and is left alone.
 */
#include "manager/ui/constantsdialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/vistrel.h"
#include "manager/session.h"
#include "manager/ui/choosers.h"
#include "dialogparts.h"
#include "pagewidgets.h"

namespace mvnz::manager::ui {

namespace {

// The local ones belong to the RoziRoruner the dialog was opened on, and to no other.
jobfile::Constants* constantsOf(Session& s, ConstantsDialog::Scope scope, const ShownRoziRoruner& shown) {
  // The global scope ignores shown.
  if (scope == ConstantsDialog::Scope::Global) return &s.model.Globals.GlobalConstants;
  jobfile::RoziRoruner* r = s.record(shown);
  // Null when the shown RoziRoruner no longer has a record.
  return r ? &r->LocalConstants : nullptr;
}

QString* initialOf(Session& s, ConstantsDialog::Scope scope, const ShownRoziRoruner& shown) {
  if (scope == ConstantsDialog::Scope::Global) return &s.model.Globals.InitialGlobalsValue;
  jobfile::RoziRoruner* r = s.record(shown);
  return r ? &r->InitialLocalsValue : nullptr;
}

// Selects a box's whole text whenever it gets the focus.
class SelectOnFocus : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn)
      if (auto* box = qobject_cast<QLineEdit*>(watched)) QTimer::singleShot(0, box, [box] { box->selectAll(); });
    // Returns false so the box still gets its focus event.
    return false;
  }
};

}  // namespace

ConstantsDialog::ConstantsDialog(Scope scope, Session& session, QWidget* parent)
    : QDialog(parent), scope_(scope), session_(session), shown_(session.shown()) {
  const bool local = scope == Scope::Local;
  setObjectName(local ? QStringLiteral("frmLocalConstants") : QStringLiteral("frmGlobalConstants"));
  setWindowTitle(local ? QString::fromUtf8("RoziRoruner \xC2\xB7 Local Constants") : QStringLiteral("Global Constants"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(controls::makeHeaderPanel(
      local ? QStringLiteral("Define Local Constants") : QStringLiteral("Define Global Constants"), this));

  auto* focus = new SelectOnFocus(this);
  const jobfile::Constants* values = constantsOf(session_, scope_, shown_);
  auto* grid = new QGridLayout;
  for (int k = 0; k < jobfile::kConstantCount; ++k) {
    // Constants are numbered from 1 and edited_ from 0: box k = 0 shows constant 1; with no record
    // every box starts empty.
    const QString value = values ? (*values)[k + 1] : QString();
    edited_ << value;
    auto* label = new QLabel(QStringLiteral("Constant-%1 :").arg(k + 1), this);
    label->setObjectName(QStringLiteral("lblConstant_%1").arg(k));
    auto* box = new QLineEdit(value, this);
    box->setObjectName(QStringLiteral("txtConstant_%1").arg(k));
    box->installEventFilter(focus);
    // The label text minus its trailing " :", for example "Constant-1", names the field for
    // StorableText.
    new pagewidgets::StorableText(box, label->text().chopped(2));
    box->setMinimumWidth(box->fontMetrics().averageCharWidth() * 36);  // room for a path
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("cmdBrowseConstant_%1").arg(k));
    grid->addWidget(label, k, 0);
    grid->addWidget(box, k, 1);
    grid->addWidget(browse, k, 2);
    txtConstant_ << box;
    // edited_[k] follows every change of box k, including the clearing done by Clear All.
    connect(box, &QLineEdit::textChanged, this, [this, k](const QString& t) { edited_[k] = t; });
    connect(browse, &QPushButton::clicked, this, [this, k] { this->browse(k); });
  }
  layout->addLayout(grid);

  auto* initialRow = new QHBoxLayout;
  auto* initialLabel = new QLabel(local ? QStringLiteral("Preset Local Variables to :")
                                        : QStringLiteral("Preset Global Variables to :"),
                                  this);
  initialLabel->setObjectName(QStringLiteral("lblInitialLocals"));
  const QString* initialValue = initialOf(session_, scope_, shown_);
  // "0" is shown when there is no record to read from.
  initial_ = new QLineEdit(initialValue ? *initialValue : QStringLiteral("0"), this);
  initial_->setObjectName(local ? QStringLiteral("txtInitialLocals") : QStringLiteral("txtInitialGlobalValue"));
  initial_->installEventFilter(focus);
  new pagewidgets::StorableText(initial_, QStringLiteral("The preset value"));
  connect(initial_, &QLineEdit::textChanged, this, [this](const QString& t) {
    // Written straight into the model as typed, so Cancel does not undo a changed preset value.
    if (QString* v = initialOf(session_, scope_, shown_)) *v = t;
  });
  initialRow->addWidget(initialLabel);
  initialRow->addWidget(initial_, 1);
  layout->addLayout(initialRow);

  auto* clear = new QPushButton(QStringLiteral("Clear &All"), this);
  clear->setObjectName(QStringLiteral("cmdClearAll"));
  QPushButton* ok = dialogparts::makeOk(this, "cmdOk");
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel->setObjectName(QStringLiteral("cmdCancel"));
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {clear, ok, cancel}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(clear, &QPushButton::clicked, this, &ConstantsDialog::clearAll);
  connect(ok, &QPushButton::clicked, this, [this] {
    apply();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ConstantsDialog::clearAll() {
  // Only the boxes are cleared; the textChanged connections carry it into edited_, and nothing
  // reaches the model before Ok.
  for (QLineEdit* box : txtConstant_) box->clear();
}

void ConstantsDialog::apply() {
  jobfile::Constants* values = constantsOf(session_, scope_, shown_);
  // With no record left for a local scope, Ok stores nothing.
  if (!values) return;
  // Writes all kConstantCount values, unchanged ones included.
  for (int n = 1; n <= jobfile::kConstantCount; ++n) (*values)[n] = edited_[n - 1];
}

void ConstantsDialog::browse(int k) {
  QLineEdit* box = txtConstant_[k];
  const QString before = box->text();
  const QString result =
      SelectFolder(this, QStringLiteral("Select Directory:"), before.isEmpty() ? QStringLiteral("C:") : before);
  // chosenFolder decides from the old text and the result what the box shows.
  box->setText(pagewidgets::chosenFolder(before, result));
}

void ShowLocalConstants(Session& session, QWidget* parent) {
  // Without a current RoziRoruner the local dialog is not opened.
  if (!session.current()) return;
  ConstantsDialog(ConstantsDialog::Scope::Local, session, parent).exec();
}

void ShowGlobalConstants(Session& session, QWidget* parent) {
  ConstantsDialog(ConstantsDialog::Scope::Global, session, parent).exec();
}

}  // namespace mvnz::manager::ui
