/*
 * RoziRorunerPage builds the record page's controls into a form layout and keeps them in step with
 * the session's current RoziRoruner. Each control's change signal writes its value into record().
 * ShowRoziRoruner fills the controls with signals blocked, then updates the controls that depend
 * on them. The Filter, Reject and Stabletimer fields are checked fields: edits are tracked in
 * edited_ for the record that is shown, and are checked when the field is left or before another
 * record is shown; accepted_ keeps each field's last accepted text to fall back on. The owner
 * plugs in std::function hooks (onAdd, onTrigger and the like), which run only when set.
 */
#include "manager/ui/roziroruner_page.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "controls/vistrel.h"
#include "library/numbers.h"
#include "manager/filters.h"
#include "manager/services.h"
#include "manager/session.h"
#include "manager/ui/choosers.h"
#include "manager/ui/variablesmenu.h"
#include "pagewidgets.h"
#include "platform/prompts.h"

namespace mvnz::manager::ui {

using namespace pagewidgets;

namespace {

// The Enabled box holds 0, 1 or 2 (grayed) from the file; a click only ever moves
// between checked and unchecked. Releasing the right button over it pops its status
// menu up at the mouse; the right button never toggles it.
class EnabledBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;
  // Set by build; when null, a right-button release shows no menu.
  QMenu* statusMenu = nullptr;

 protected:
  // A click cycles only between two states: Unchecked and Partially go to Checked, Checked goes to
  // Unchecked.
  void nextCheckState() override {
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
  void mousePressEvent(QMouseEvent* event) override {
    // Accepting the right press keeps the base class from arming a click.
    if (event->button() == Qt::RightButton) return event->accept();
    QCheckBox::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::RightButton) return QCheckBox::mouseReleaseEvent(event);
    event->accept();
    if (statusMenu) statusMenu->popup(event->globalPosition().toPoint());
  }
};

// The file's value: 0 unchecked, 1 checked, 2 grayed.
int checkValue(const QCheckBox* b) {
  switch (b->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
  }
}

void setCheckValue(QCheckBox* b, int value) {
  // Any value other than 0 or 1 shows as grayed; for example 3 shows as grayed and is read back as
  // 2.
  b->setCheckState(value == 0 ? Qt::Unchecked : value == 1 ? Qt::Checked : Qt::PartiallyChecked);
}

bool modifierHeld() {
  // True when Shift, Ctrl or Alt is held.
  return QApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

}  // namespace

RoziRorunerPage::RoziRorunerPage(Session& session, QWidget* page, QFormLayout* layout, QComboBox* list)
    : QObject(page), session_(session), page_(page), list_(list) {
  list_->setToolTip(QStringLiteral("available filescanners"));
  // build must run before connectStores, which connects to the widgets it creates; the defaults
  // below are set after both, so their toggled handlers disable the file and reject-directory
  // controls.
  build(layout);
  connectStores();
  // As created: scheduled trigger, Skip, and the reject options off until a reject
  // filter is typed.
  optTimeTrigger_->setChecked(true);
  optRejectSkip_->setChecked(true);
  for (QRadioButton* o : {optRejectSkip_, optRejectRemove_, optRejectMove_}) o->setEnabled(false);
}

void RoziRorunerPage::build(QFormLayout* layout) {
  QWidget* p = page_;
  // The label is renamed only if the form holds one for the list.
  if (auto* label = qobject_cast<QLabel*>(layout->labelForField(list_))) {
    label->setObjectName(QStringLiteral("lblMuSpoolEntries"));
    label->setText(QStringLiteral("Select RoziRoruner :"));
  }
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(named(new QPushButton(QStringLiteral("&Add"), p), "cmdAddSpooler"));
  buttons->addWidget(named(new QPushButton(QStringLiteral("Re&move"), p), "cmdRemoveSpooler"));
  buttons->addWidget(named(new QPushButton(QStringLiteral("Re&name"), p), "cmdRenameScanner"));
  buttons->addWidget(named(new QPushButton(QStringLiteral("&Copy"), p), "cmdCopy"));
  buttons->addStretch(1);
  auto* enabled =
      named(new EnabledBox(QStringLiteral("Enabled"), p), "chkEnabled", "right-click to setup");
  chkEnabled_ = enabled;
  // Tristate lets a value of 2 be shown; EnabledBox keeps a click from ever reaching the grayed
  // state.
  chkEnabled_->setTristate(true);
  enabled->statusMenu = buildStatusMenu();
  buttons->addWidget(chkEnabled_);
  layout->addRow(buttons);

  fraScannerOptions_ = panel(p, "fraScannerOptions");
  auto* grid = new QGridLayout(fraScannerOptions_);
  QWidget* f = fraScannerOptions_;
  // Each row++ sits on the last widget of a grid row and moves on to the next.
  int row = 0;
  auto label = [&](const char* name, const char* text) {
    grid->addWidget(named(new QLabel(QString::fromUtf8(text), f), name), row, 0);
  };

  label("lblTitle", "Description :");
  txtDescription_ = textBox(f, "txtDescription", "filescanner description");
  grid->addWidget(txtDescription_, row++, 1, 1, 3);

  fraTrigger_ = panel(f, "fraTrigger");
  auto* trig = new QHBoxLayout(fraTrigger_);
  optFileTrigger_ = named(new QRadioButton(QStringLiteral("Hotfolder"), fraTrigger_), "optFileTrigger");
  optTimeTrigger_ = named(new QRadioButton(QStringLiteral("Scheduled"), fraTrigger_), "optTimeTrigger");
  trig->addWidget(optFileTrigger_);
  trig->addWidget(optTimeTrigger_);
  grid->addWidget(fraTrigger_, row++, 1, 1, 3);

  label("lblInterval", "Trigger :");
  txtInterval_ = textBox(f, "txtInterval", "interval in seconds or absolute date/time");
  grid->addWidget(txtInterval_, row, 1);
  lblIntervalType_ = named(new QLabel(QStringLiteral("sec."), f), "lblIntervalType");
  grid->addWidget(lblIntervalType_, row, 2);
  picTrigger_ = pictureButton(f, "picTrigger", "click to setup trigger");
  grid->addWidget(picTrigger_, row++, 3);

  label("lblInputDirectory", "ScanDirectory :");
  txtScanDirectory_ = textBox(f, "txtScanDirectory", "filescanner scandirectory");
  grid->addWidget(txtScanDirectory_, row, 1);
  cmdInput_ = named(new QPushButton(QStringLiteral("..."), f), "cmdInput");
  grid->addWidget(cmdInput_, row, 2);
  Picture1_ = pictureButton(f, "Picture1", "click to setup scan-directory");
  grid->addWidget(Picture1_, row++, 3);

  label("lblFilter", "Filter :");
  txtFilter_ = textBox(f, "txtFilter", "input-filter pattern(s), separate by ;");
  grid->addWidget(txtFilter_, row, 1, 1, 2);
  picFilter_ = pictureButton(f, "picFilter", "setup regular expressions");
  grid->addWidget(picFilter_, row++, 3);

  label("lblReject", "Reject :");
  txtReject_ = textBox(f, "txtReject", "reject pattern(s), separate by ;");
  grid->addWidget(txtReject_, row, 1, 1, 2);
  picReject_ = pictureButton(f, "picReject", "setup regular expressions");
  grid->addWidget(picReject_, row++, 3);

  fraReject_ = panel(f, "fraReject");
  auto* rej = new QGridLayout(fraReject_);
  optRejectSkip_ = named(new QRadioButton(QStringLiteral("Skip"), fraReject_), "optRejectSkip");
  optRejectRemove_ = named(new QRadioButton(QStringLiteral("Delete"), fraReject_), "optRejectRemove");
  optRejectMove_ = named(new QRadioButton(QStringLiteral("Move"), fraReject_), "optRejectMove");
  // The group makes the three options exclusive; setRejectOption lifts that for a moment.
  auto* group = new QButtonGroup(fraReject_);
  group->setObjectName(QStringLiteral("rejectOptions"));
  for (QRadioButton* o : {optRejectSkip_, optRejectRemove_, optRejectMove_}) group->addButton(o);
  rej->addWidget(optRejectSkip_, 0, 0);
  rej->addWidget(optRejectRemove_, 0, 1);
  rej->addWidget(optRejectMove_, 0, 2);
  rej->addWidget(named(new QLabel(QStringLiteral("Dir :"), fraReject_), "lblRejectDir"), 1, 0);
  txtRejectMove_ = textBox(fraReject_, "txtRejectMove", "<shift><click> to popup variable-menu");
  rej->addWidget(txtRejectMove_, 1, 1, 1, 2);
  cmdBrowseRejectMove_ = named(new QPushButton(QStringLiteral("..."), fraReject_), "cmdBrowseRejectMove");
  rej->addWidget(cmdBrowseRejectMove_, 1, 3);
  picShowPopup2_ = pictureButton(fraReject_, "picShowPopup2", "click to setup directory");
  rej->addWidget(picShowPopup2_, 1, 4);
  grid->addWidget(fraReject_, row++, 1, 1, 3);

  label("lblStabletimer", "Stabletimer :");
  txtStabletimer_ = textBox(f, "txtStabletimer", "filescanner stable-timer");
  grid->addWidget(txtStabletimer_, row, 1);
  lblSText_ = named(new QLabel(QStringLiteral("sec."), f), "lblSText");
  grid->addWidget(lblSText_, row, 2);
  picStabletimer_ = pictureButton(f, "picStabletimer", "click to setup stabletimer");
  grid->addWidget(picStabletimer_, row++, 3);

  chkIncludeSubdir_ = named(new QCheckBox(QStringLiteral("Include Subdirectories"), f), "chkIncludeSubdir",
                            "include files in subdirectories");
  chkOldestFirst_ = named(new QCheckBox(QStringLiteral("Oldest First"), f), "chkOldestFirst",
                          "process oldest files first");
  chkSingleFiles_ = named(new QCheckBox(QStringLiteral("Single File Handling"), f), "chkSingleFiles",
                          "process one file on each run");
  grid->addWidget(chkIncludeSubdir_, row, 1);
  grid->addWidget(chkOldestFirst_, row++, 2, 1, 2);
  grid->addWidget(chkSingleFiles_, row++, 1);
  layout->addRow(fraScannerOptions_);

  auto* bottom = new QHBoxLayout;
  cmdParameters_ = named(new QPushButton(QStringLiteral("Local Constants"), p), "cmdParameters");
  cmdCommands_ = named(new QPushButton(QStringLiteral("Command Script"), p), "cmdCommands");
  bottom->addStretch(1);
  bottom->addWidget(cmdParameters_);
  bottom->addWidget(cmdCommands_);
  layout->addRow(bottom);

  // For these boxes the page's eventFilter selects all text on focus; for the three checked ones
  // it also tracks edits and runs checks.
  for (QLineEdit* t : {txtDescription_, txtFilter_, txtReject_, txtStabletimer_}) t->installEventFilter(this);
  const std::pair<QLineEdit*, const char*> stored[] = {
      {txtDescription_, "The description"}, {txtScanDirectory_, "The scan directory"},
      {txtFilter_, "The filter"},           {txtReject_, "The reject filter"},
      {txtRejectMove_, "The reject directory"}, {txtInterval_, "The interval"}};
  // Each validator is a child of its box, so the box owns and deletes it.
  for (const auto& [box, field] : stored) new StorableText(box, QString::fromLatin1(field));
  // Only the two directory boxes accept a dropped folder.
  for (QLineEdit* t : {txtScanDirectory_, txtRejectMove_}) new PathDrop(t);
}

// mnuRoziRoruStatus: its entries set the Enabled box, whose own handler stores the
// value and switches the page's controls.
QMenu* RoziRorunerPage::buildStatusMenu() {
  // The menu is a child of the page widget.
  auto* menu = named(new QMenu(QStringLiteral("RoziRorunerStatus"), page_), "mnuRoziRoruStatus");
  connect(named(menu->addAction(QStringLiteral("Enable")), "mnuRoziRoruEnabled"),
          &QAction::triggered, this, [this] { chkEnabled_->setCheckState(Qt::Checked); });
  connect(named(menu->addAction(QStringLiteral("Disable")), "mnuRoziRoruDisabled"),
          &QAction::triggered, this, [this] { chkEnabled_->setCheckState(Qt::Unchecked); });
  return menu;
}

void RoziRorunerPage::connectStores() {
  // Text fields: the text as it is, while a RoziRoruner is selected.
  const struct {
    QLineEdit* box;
    // A member pointer lets one loop connect every box to its own field.
    QString jobfile::RoziRoruner::*field;
  } texts[] = {{txtDescription_, &jobfile::RoziRoruner::Description},
               {txtScanDirectory_, &jobfile::RoziRoruner::ScanDirectory},
               {txtFilter_, &jobfile::RoziRoruner::InputFilter},
               {txtReject_, &jobfile::RoziRoruner::RejectFilter},
               {txtRejectMove_, &jobfile::RoziRoruner::MoveRejectedDirectory},
               {txtInterval_, &jobfile::RoziRoruner::Interval}};
  for (const auto& t : texts) {
    connect(t.box, &QLineEdit::textChanged, this, [this, field = t.field](const QString& text) {
      // With no current record, the text is not stored anywhere.
      if (jobfile::RoziRoruner* r = record()) r->*field = text;
    });
  }
  // A checked field changed by the user or by a dialog (the list editor, the stable-time
  // menu) is being edited until its check passes.
  for (QLineEdit* box : {txtFilter_, txtReject_, txtStabletimer_})
    connect(box, &QLineEdit::textChanged, this, [this, box] { markEdited(box); });
  connect(txtInterval_, &QLineEdit::textChanged, this, [this] { updateIntervalUnit(); });
  connect(txtReject_, &QLineEdit::textChanged, this, [this] { updateRejectControls(); });
  connect(txtStabletimer_, &QLineEdit::textChanged, this, [this](const QString& text) {
    const std::optional<double> v = FileNumber(text);
    // Stored only when the text parses: for "abc" the record keeps its old StableTimer until the
    // check resets the box.
    if (jobfile::RoziRoruner* r = record(); r && v) r->StableTimer = *v;
  });

  const struct {
    QCheckBox* box;
    int jobfile::RoziRoruner::*field;
  } switches[] = {{chkIncludeSubdir_, &jobfile::RoziRoruner::IncludeSubdir},
                  {chkOldestFirst_, &jobfile::RoziRoruner::OldestFirst},
                  {chkSingleFiles_, &jobfile::RoziRoruner::SingleFileHandling}};
  for (const auto& s : switches) {
    connect(s.box, &QCheckBox::toggled, this, [this, field = s.field](bool on) {
      // The record holds 1 for checked and 0 for unchecked.
      if (jobfile::RoziRoruner* r = record()) r->*field = on ? 1 : 0;
    });
  }
  connect(chkEnabled_, &QCheckBox::stateChanged, this, [this] {
    // Stores 0, 1 or 2, then enables or disables the controls to match.
    if (jobfile::RoziRoruner* r = record()) r->Enabled = checkValue(chkEnabled_);
    ToggleSetup();
  });

  connect(optFileTrigger_, &QRadioButton::toggled, this, [this](bool on) {
    // toggled fires for the button going off as well as on; only the on side acts, so each switch
    // stores once.
    if (!on) return;
    if (jobfile::RoziRoruner* r = record()) r->Trigger = QStringLiteral("FILE");
    setFileControlsEnabled(true);
  });
  connect(optTimeTrigger_, &QRadioButton::toggled, this, [this](bool on) {
    if (!on) return;
    if (jobfile::RoziRoruner* r = record()) r->Trigger = QStringLiteral("TIME");
    setFileControlsEnabled(false);
  });
  for (QRadioButton* o : {optRejectSkip_, optRejectRemove_, optRejectMove_}) {
    connect(o, &QRadioButton::toggled, this, [this](bool on) {
      if (!on) return;
      // The record gets all three flags, each from its own button.
      storeRejectOptions();
      updateRejectDirControls();
    });
  }

  // A change of selection goes through the check of open edits first.
  connect(list_, &QComboBox::currentIndexChanged, this, [this] { cmbRoziRorunerList_Click(); });
  // Whichever window chose the current RoziRoruner, the page shows it.
  connect(&session_, &Session::currentChanged, this, &RoziRorunerPage::followCurrent);
  // The folder buttons act on the press, so the modifiers held at that moment count.
  connect(cmdInput_, &QPushButton::pressed, this, [this] {
    const bool explore = modifierHeld();
    // The chooser opens after the press has been handled, with the modifier state captured at the
    // press.
    QTimer::singleShot(0, this, [this, explore] { chooseScanDirectory(explore); });
  });
  connect(cmdBrowseRejectMove_, &QPushButton::clicked, this, [this] { chooseRejectDirectory(); });

  const struct {
    const char* name;
    std::function<void()> RoziRorunerPage::*hook;
  } hooks[] = {{"cmdAddSpooler", &RoziRorunerPage::onAdd},
               {"cmdRenameScanner", &RoziRorunerPage::onRename},
               {"cmdParameters", &RoziRorunerPage::onLocalConstants},
               {"cmdCommands", &RoziRorunerPage::onCommandScript}};
  for (const auto& h : hooks) {
    // The buttons are found by the object names given in build, so those names and this table must
    // agree.
    auto* b = page_->findChild<QPushButton*>(QLatin1String(h.name));
    connect(b, &QPushButton::clicked, this, [this, hook = h.hook] {
      // An unset hook makes the button do nothing.
      if (this->*hook) (this->*hook)();
    });
  }
  connect(page_->findChild<QPushButton*>(QStringLiteral("cmdRemoveSpooler")), &QPushButton::clicked, this,
          &RoziRorunerPage::DiscardRoziRoruner);
  // The picture buttons act on the press.
  connect(picTrigger_, &QToolButton::pressed, this, [this] {
    if (onTrigger) onTrigger();
  });
  connect(picFilter_, &QToolButton::pressed, this, [this] {
    if (onRegExp) onRegExp(FilterList::Input);
  });
  connect(picReject_, &QToolButton::pressed, this, [this] {
    if (onRegExp) onRegExp(FilterList::Reject);
  });
  connect(Picture1_, &QToolButton::pressed, this, [this] {
    // variables_ stays null until setVariablesMenu, and until then these buttons do nothing.
    if (variables_) popupVariables(variables_->scanDirMenu(), txtScanDirectory_, Picture1_);
  });
  connect(picShowPopup2_, &QToolButton::pressed, this, [this] {
    if (variables_) popupVariables(variables_->commandMenu(), txtRejectMove_, picShowPopup2_);
  });
  connect(picStabletimer_, &QToolButton::pressed, this, [this] {
    // No target box: a chosen stable time comes back through setStableTimer.
    if (variables_) popupVariables(variables_->stableTimerMenu(), nullptr, picStabletimer_);
  });
  txtRejectMove_->installEventFilter(this);
}

void RoziRorunerPage::setVariablesMenu(VariablesMenu* menu) {
  // The menu is used at once, so a menu must be passed.
  variables_ = menu;
  variables_->setStableTimer = [this](const QString& value) {
    // setText fires the store and markEdited, so the value is checked like a typed one.
    txtStabletimer_->setText(value);
    updateStableUnit();
  };
}

void RoziRorunerPage::popupVariables(QMenu* menu, QLineEdit* target, QWidget* at) {
  variables_->popupBelow(menu, target, at);
}

void RoziRorunerPage::cmbRoziRorunerList_Click() {
  const int index = list_->currentIndex();
  // Another RoziRoruner is shown only once the fields being edited were left; a refused
  // value keeps this one shown, as in the list.
  if (index != shown_.index && !leaveEditedFields()) {
    // Blocked, so putting the old index back does not call this handler again.
    const QSignalBlocker block(list_);
    list_->setCurrentIndex(shown_.index);
    return;
  }
  if (index >= 0) {
    chkEnabled_->setEnabled(true);
    ShowRoziRoruner(index);
  } else {
    session_.setCurrent(-1);
    chkEnabled_->setEnabled(false);
  }
}

void RoziRorunerPage::ShowRoziRoruner(int index) {
  if (index < 0) return;
  // showing_ makes followCurrent ignore the currentChanged that this setCurrent emits.
  showing_ = true;
  session_.setCurrent(index);
  showing_ = false;
  // shown_ is what markEdited and settle compare against, to know whose edits edited_ holds.
  shown_ = session_.shown();
  const jobfile::RoziRoruner* r = record();
  if (!r) return;
  {
    // Every child widget is blocked while the fields are filled, so filling them neither writes
    // back to the record nor marks edits; the blockers are released at the end of the scope.
    const QList<QWidget*> all = page_->findChildren<QWidget*>();
    std::vector<std::unique_ptr<QSignalBlocker>> blocks;
    for (QWidget* w : all) blocks.push_back(std::make_unique<QSignalBlocker>(w));
    (r->Trigger == QLatin1String("FILE") ? optFileTrigger_ : optTimeTrigger_)->setChecked(true);
    txtDescription_->setText(r->Description);
    txtScanDirectory_->setText(r->ScanDirectory);
    chkIncludeSubdir_->setChecked(r->IncludeSubdir != 0);
    chkOldestFirst_->setChecked(r->OldestFirst != 0);
    txtFilter_->setText(r->InputFilter);
    txtReject_->setText(r->RejectFilter);
    // Skip wins over Remove, and Remove over Move; a record with none of the three set shows no
    // option.
    setRejectOption(r->SkipRejected ? optRejectSkip_
                    : r->RemoveRejected ? optRejectRemove_
                    : r->MoveRejected ? optRejectMove_
                                      : nullptr);
    txtRejectMove_->setText(r->MoveRejectedDirectory);
    txtInterval_->setText(r->Interval);
    // Shortest round-trip form: 20.0 shows as "20" and 0.5 as "0.5".
    txtStabletimer_->setText(QString::number(r->StableTimer, 'g', QLocale::FloatingPointShortest));
    chkSingleFiles_->setChecked(r->SingleFileHandling != 0);
    setCheckValue(chkEnabled_, r->Enabled);
  }
  // The texts just loaded count as accepted, and nothing is being edited.
  acceptShown();
  // Signals were blocked while filling, so every dependent control is updated here by hand.
  updateIntervalUnit();
  updateStableUnit();
  setFileControlsEnabled(optFileTrigger_->isChecked());
  updateRejectControls();
  updateRejectDirControls();
  ToggleSetup();
  // ToggleSetup leaves a grayed (2) box alone, so this line enables the options frame for 2 as
  // well as for 1.
  fraScannerOptions_->setEnabled(checkValue(chkEnabled_) != 0);
}

void RoziRorunerPage::followCurrent(int index) {
  // The page's own setCurrent is already being shown.
  if (showing_) return;
  {
    const QSignalBlocker block(list_);
    // Blocked, so the list follows without running the edit check in cmbRoziRorunerList_Click.
    list_->setCurrentIndex(index);
  }
  if (index >= 0) {
    chkEnabled_->setEnabled(true);
    ShowRoziRoruner(index);
    return;
  }
  // None: the fields stay as they are (the callers that emptied the list clear them)
  // but store nothing.
  shown_ = {};
  acceptShown();
  chkEnabled_->setEnabled(false);
}

void RoziRorunerPage::ClearRoziRorunerFields() {
  shown_ = {};
  for (QLineEdit* t : {txtDescription_, txtScanDirectory_, txtFilter_, txtReject_, txtInterval_,
                       txtStabletimer_, txtRejectMove_})
    t->clear();
  setRejectOption(optRejectSkip_);
  for (QCheckBox* c : {chkSingleFiles_, chkIncludeSubdir_, chkOldestFirst_, chkEnabled_})
    c->setCheckState(Qt::Unchecked);
  acceptShown();
}

// Sets one reject option (or none): the group's exclusivity is lifted while all three
// are cleared, so a record with none of the three shows none.
void RoziRorunerPage::setRejectOption(QRadioButton* which) {
  QButtonGroup* group = optRejectSkip_->group();
  // Exclusivity is lifted because an exclusive group would not let its checked button be
  // unchecked.
  group->setExclusive(false);
  for (QRadioButton* o : {optRejectSkip_, optRejectRemove_, optRejectMove_}) o->setChecked(false);
  group->setExclusive(true);
  if (which) which->setChecked(true);
}

void RoziRorunerPage::storeRejectOptions() {
  jobfile::RoziRoruner* r = record();
  if (!r) return;
  r->RemoveRejected = optRejectRemove_->isChecked();
  r->MoveRejected = optRejectMove_->isChecked();
  r->SkipRejected = optRejectSkip_->isChecked();
}

void RoziRorunerPage::ToggleSetup() {
  // 0 disables the setup, 1 enables it, and 2 changes nothing.
  const int value = checkValue(chkEnabled_);
  if (value == 2) return;
  const bool on = value == 1;
  fraScannerOptions_->setEnabled(on);
  for (QWidget* w : std::initializer_list<QWidget*>{txtInterval_, txtDescription_, optFileTrigger_,
                                                    optTimeTrigger_})
    w->setEnabled(on);
  if (on) {
    cmdCommands_->setEnabled(true);
    cmdParameters_->setEnabled(true);
    // With the setup on, the file controls still follow the trigger: Scheduled keeps them
    // disabled.
    setFileControlsEnabled(optFileTrigger_->isChecked());
  } else {
    for (QWidget* w : std::initializer_list<QWidget*>{cmdInput_, txtStabletimer_, picStabletimer_,
                                                      txtScanDirectory_, Picture1_, txtFilter_, picFilter_,
                                                      txtReject_, picReject_, chkIncludeSubdir_,
                                                      chkOldestFirst_, chkSingleFiles_})
      w->setEnabled(false);
  }
}

void RoziRorunerPage::setFileControlsEnabled(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{txtScanDirectory_, Picture1_, cmdInput_, txtFilter_,
                                                    picFilter_, txtReject_, picReject_, chkIncludeSubdir_,
                                                    chkOldestFirst_, chkSingleFiles_, txtStabletimer_,
                                                    picStabletimer_})
    w->setEnabled(on);
  // The reject frame also needs a reject filter: with the file controls on and an empty Reject, it
  // stays disabled.
  fraReject_->setEnabled(on && !txtReject_->text().isEmpty());
}

void RoziRorunerPage::updateRejectControls() {
  const bool any = !txtReject_->text().isEmpty();
  // For example, reject "*.tmp" with Scheduled: the options are enabled but their frame is not.
  fraReject_->setEnabled(any && optFileTrigger_->isChecked());
  for (QRadioButton* o : {optRejectSkip_, optRejectRemove_, optRejectMove_}) o->setEnabled(any);
  // With an empty reject filter the browse button is left as it was.
  if (any) cmdBrowseRejectMove_->setEnabled(optRejectMove_->isChecked());
}

void RoziRorunerPage::updateRejectDirControls() {
  const bool move = optRejectMove_->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{cmdBrowseRejectMove_, txtRejectMove_, picShowPopup2_})
    w->setEnabled(move);
}

void RoziRorunerPage::updateIntervalUnit() {
  const QString t = txtInterval_->text();
  // For example, "30" shows "sec.", while "12:00" and "2024-01-01" show no unit.
  const bool absolute = t.contains(u':') || t.contains(u'-') || t == QLatin1String("*ON-STARTUP*");
  lblIntervalType_->setText(absolute ? QString() : QStringLiteral("sec."));
}

void RoziRorunerPage::updateStableUnit() {
  // "-1" marks no timestamp: the unit label is emptied and the menu's item is checked.
  noTimestamp_ = txtStabletimer_->text() == QLatin1String("-1");
  lblSText_->setText(noTimestamp_ ? QString() : QStringLiteral("sec."));
  if (variables_) variables_->noTimestampItem()->setChecked(noTimestamp_);
}

void RoziRorunerPage::DiscardRoziRoruner() {
  const int index = list_->currentIndex();
  // With nothing selected, the user is told and nothing is removed.
  if (index < 0) {
    prompts::message(QStringLiteral("No RoziRoruner selected in <RoziRoruner List>"),
                     QStringLiteral("No RoziRoruner Selected"), prompts::Icon::Exclamation);
    return;
  }
  const QString question = QStringLiteral("Are you sure you want to remove [") + list_->currentText() + u']';
  if (prompts::message(question, QStringLiteral("Remove RoziRoruner"), prompts::Icon::None,
                       prompts::Buttons::YesNo) != prompts::Answer::Yes)
    return;
  // The session is changed first, then the list with its signals blocked, so no selection handler
  // runs for the removed entry.
  session_.RemoveRoziRoruner(index);
  {
    const QSignalBlocker block(list_);
    list_->removeItem(index);
    list_->setCurrentIndex(-1);
  }
  selectAfterRemoval();
}

void RoziRorunerPage::DeleteAllRoziRoruners() {
  // An empty list returns before any question is asked.
  if (list_->count() == 0) return;
  if (prompts::message(QStringLiteral("Are you sure you want to delete all RoziRoruners?"),
                       QStringLiteral("Delete All RoziRoruners"), prompts::Icon::None,
                       prompts::Buttons::YesNo) != prompts::Answer::Yes)
    return;
  session_.ClearRoziRoruners();
  {
    const QSignalBlocker block(list_);
    list_->clear();
  }
  selectAfterRemoval();
}

// Shows entry 0 when RoziRoruners remain; otherwise empties the page.
void RoziRorunerPage::selectAfterRemoval() {
  // Emits currentChanged, which followCurrent turns into a reset of shown_ and of the edit state;
  // the removed record's fields are therefore never checked.
  session_.setCurrent(-1);
  if (list_->count() > 0) {
    // The list's signal is not blocked here, so cmbRoziRorunerList_Click shows entry 0.
    list_->setCurrentIndex(0);
    return;
  }
  ClearRoziRorunerFields();
  chkEnabled_->setEnabled(false);
}

bool RoziRorunerPage::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QLineEdit*>(watched);
  // Only line edits are handled; the filter returns false for any other event, so it still reaches
  // the box.
  if (!box) return false;
  if (box == txtRejectMove_) {
    // Shift, Ctrl or Alt with the left button opens the variables menu for the box.
    if (event->type() == QEvent::MouseButtonPress && variables_) {
      auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() == Qt::LeftButton && modifierHeld()) {
        popupVariables(variables_->commandMenu(), txtRejectMove_, picShowPopup2_);
        return true;
      }
    }
    return false;
  }
  if (event->type() == QEvent::FocusIn) {
    // Entering a checked box marks it edited even without a change, so leaving it runs its check.
    if (isChecked(box)) markEdited(box);
    // Deferred so that the cursor placed by a click does not undo the selection.
    QTimer::singleShot(0, box, [box] { box->selectAll(); });
  } else if (isChecked(box) && leavesField(event) && !checking_) {
    // The check runs after the focus change, unless the way out already ran it (the
    // box is no longer being edited), the user is back in the box, or the program ends.
    QTimer::singleShot(0, this, [this, box] {
      if (session_.Exiting || checking_ || box->hasFocus() || !edited_.contains(box)) return;
      // A box that is no longer visible cannot take the focus back, so it is settled as left.
      settle(box, box->isVisible());
    });
  }
  return false;
}

bool RoziRorunerPage::isChecked(const QObject* box) const {
  return box == txtFilter_ || box == txtReject_ || box == txtStabletimer_;
}

void RoziRorunerPage::markEdited(QLineEdit* box) {
  // edited_ belongs to editedFor_; when another record is shown, the old entries are dropped.
  if (editedFor_ != shown_) {
    edited_.clear();
    editedFor_ = shown_;
  }
  if (!edited_.contains(box)) edited_.append(box);
}

// The checked fields as now shown stand: nothing is being edited.
void RoziRorunerPage::acceptShown() {
  // Done in this order so that markEdited does not reset the list again for the same record.
  edited_.clear();
  editedFor_ = shown_;
  for (QLineEdit* box : {txtFilter_, txtReject_, txtStabletimer_}) accepted_.insert(box, box->text());
}

bool RoziRorunerPage::leaveEditedFields(bool focusMayReturn) {
  // A copy is walked, because settle removes entries from edited_.
  const QList<QLineEdit*> open = edited_;
  for (QLineEdit* box : {txtFilter_, txtReject_, txtStabletimer_})
    if (open.contains(box) && !settle(box, focusMayReturn && box->isVisible())) return false;
  return true;
}

bool RoziRorunerPage::settle(QLineEdit* box, bool stay) {
  // The edits belong to a record no longer shown, or there is none, so nothing is checked.
  if (editedFor_ != shown_ || !record()) {
    edited_.clear();  // the record they edited is no longer shown
    return true;
  }
  // away_ tells refuse to restore the accepted text instead of refocusing the box.
  away_ = !stay;
  const bool ok = box == txtFilter_ ? checkFilter() : box == txtReject_ ? checkReject() : checkStableTimer();
  away_ = false;
  if (ok) accepted_.insert(box, box->text());
  // A box the user is still in, or was sent back to, goes on being edited.
  if (ok ? !box->hasFocus() : !stay) edited_.removeAll(box);
  // A refusal counts as settled when the user is not sent back: a hidden box that is refused is
  // reset to its accepted text, and true is returned.
  return ok || !stay;
}

// A check's refusal: its box, then the field reset with the focus back in it; where
// the focus cannot go back, the field gets the text it had when its check last passed.
void RoziRorunerPage::refuse(QLineEdit* box, const QString& text, const QString& title, const QString& then) {
  // checking_ stops the focus moves caused by the message box from starting another check.
  checking_ = true;
  prompts::message(text, title, prompts::Icon::Exclamation);
  // When away, the field falls back to its last accepted text, since the user cannot be sent back
  // to fix it.
  box->setText(away_ ? accepted_.value(box) : then);
  if (!away_) box->setFocus(Qt::OtherFocusReason);
  checking_ = false;
}

bool RoziRorunerPage::checkFilter() {
  QString text = txtFilter_->text();
  if (text.isEmpty()) {
    // An empty filter is only reported; the check then goes on with "." in its place.
    checking_ = true;
    prompts::message(QStringLiteral("<Filter> value cannot be empty!"), QStringLiteral("Empty Filter"),
                     prompts::Icon::Information);
    checking_ = false;
  }
  text = NormalisedFilter(text.isEmpty() ? QStringLiteral(".") : text);
  // Both sides are normalised before they are compared, so two spellings of the same pattern count
  // as the same value.
  if (text == NormalisedFilter(txtReject_->text())) {
    refuse(txtFilter_, QStringLiteral("<Filter> and <Reject> cannot have the same value!"),
           QStringLiteral("ERROR"), QString());
    return false;
  }
  // The normalised text is written back only when it differs, to avoid an extra textChanged.
  if (txtFilter_->text() != text) txtFilter_->setText(text);
  return true;
}

bool RoziRorunerPage::checkReject() {
  const QString text = NormalisedFilter(txtReject_->text());
  // An empty reject filter always passes, even if the filter also normalises to empty.
  if (!text.isEmpty() && text == NormalisedFilter(txtFilter_->text())) {
    refuse(txtReject_, QStringLiteral("<Reject> and <Filter> cannot have the same value!"),
           QStringLiteral("ERROR"), QString());
    return false;
  }
  if (txtReject_->text() != text) txtReject_->setText(text);
  return true;
}

bool RoziRorunerPage::checkStableTimer() {
  const bool numeric = FileNumber(txtStabletimer_->text()).has_value();
  // Text that is not a number is reset to "20", or to the accepted text when the user has left the
  // field.
  if (!numeric)
    refuse(txtStabletimer_, QStringLiteral("Illegal <StableTimer> value, must be a numeric value!"),
           QStringLiteral("Illegal Value"), QStringLiteral("20"));
  // Runs after any reset, so the unit label matches the text that stays in the box.
  updateStableUnit();
  return numeric;
}

void RoziRorunerPage::chooseScanDirectory(bool explore) {
  const QString before = txtScanDirectory_->text();
  const QString def = before.isEmpty() ? QStringLiteral("C:") : before;
  if (explore) {
    // With a modifier held, the folder is opened in the system's file explorer and the box is not
    // changed.
    OpenFolderInExplorer(def);
    return;
  }
  // chosenFolder turns a cancelled chooser on an empty box back into empty: with the box empty and
  // "C:" returned, the box stays empty.
  txtScanDirectory_->setText(chosenFolder(before, SelectFolder(page_, QStringLiteral("Select Input Directory:"), def)));
}

void RoziRorunerPage::chooseRejectDirectory() {
  const QString before = txtRejectMove_->text();
  const QString def = before.isEmpty() ? QStringLiteral("C:") : before;
  // The same default and cancel handling as the scan directory, but with no explorer option.
  txtRejectMove_->setText(
      chosenFolder(before, SelectFolder(page_, QStringLiteral("Select Move-Rejected Directory:"), def)));
}

}  // namespace mvnz::manager::ui
