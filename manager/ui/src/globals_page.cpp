/*
 * Shows the global settings on a given page and keeps them in step with session_.model.Globals.
 * build creates the controls, and connectStores makes each edit write straight into the model.
 * showGlobals copies the model back into the controls with their signals blocked, so loading
 * writes nothing back, and it runs again whenever the session replaces the model. The idle-minutes
 * box is checked when the focus leaves it, or when MainWindow asks through checkField. The
 * unstable, read-only and idle switches are not written to the model here.
 */
#include "manager/ui/globals_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "library/numbers.h"
#include "manager/services.h"
#include "manager/session.h"
#include "manager/ui/choosers.h"
#include "manager/ui/pictures.h"
#include "pagewidgets.h"

namespace mvnz::manager::ui {

using namespace pagewidgets;

// The page is the QObject parent, so this object lives as long as the page does.
GlobalsPage::GlobalsPage(Session& session, QWidget* page) : QObject(page), session_(session), page_(page) {
  build();
  connectStores();
  // The stored values come from the model, which starts from their design values
  // (DesignGlobals); the switches that are not stored keep their own.
  showGlobals();
  // showGlobals leaves the idle controls alone, and build checked the idle box before any handler
  // was connected, so the idle field's enabled state is set here.
  updateIdleControls();
}

void GlobalsPage::build() {
  QWidget* p = page_;
  auto* outer = new QVBoxLayout(p);
  auto* top = new QGridLayout;
  top->addWidget(named(new QLabel(QStringLiteral("Window Title :"), p), "lblMultiSpoolerTitle"), 0, 0);
  txtRoziRoruTitle_ = textBox(p, "txtRoziRoruTitle", "main-window title");
  top->addWidget(txtRoziRoruTitle_, 0, 1);
  outer->addLayout(top);

  QWidget* logs = panel(p, "FraLogSettings");
  auto* lg = new QGridLayout(logs);
  chkEnableLogging_ = named(new QCheckBox(QStringLiteral("Log to Disk"), logs), "chkEnableLogging",
                            "enable/disable logging to disk");
  chkAutoLogInternal_ = named(new QCheckBox(QStringLiteral("AutoLog Internal Commands"), logs),
                              "chkAutoLogInternal", "enable/disable logging of internal commands");
  lg->addWidget(chkEnableLogging_, 0, 0);
  lg->addWidget(chkAutoLogInternal_, 0, 1, 1, 2);
  lg->addWidget(named(new QLabel(QStringLiteral("Log Directory :"), logs), "lblLogdir"), 1, 0);
  txtLogdir_ = textBox(logs, "txtLogdir", "directory to store logfiles");
  lg->addWidget(txtLogdir_, 1, 1);
  new PathDrop(txtLogdir_);
  cmdBrowseLogdir_ = named(new QPushButton(QStringLiteral("..."), logs), "cmdBrowseLogdir");
  lg->addWidget(cmdBrowseLogdir_, 1, 2);
  outer->addWidget(logs);

  auto* start = new QGridLayout;
  chkAutoStart_ = named(new QCheckBox(QStringLiteral("Enable AutoStart"), p), "chkAutoStart", "right-click to setup");
  start->addWidget(chkAutoStart_, 0, 0);
  optNormal_ = named(new QRadioButton(QStringLiteral("Normal"), p), "optNormal", "autostart normal");
  optSystemTray_ = named(new QRadioButton(QStringLiteral("SystemTray"), p), "optSystemTray", "autostart in systemtray");
  optNTService_ = named(new QRadioButton(QStringLiteral("Service"), p), "optNTService", "autostart as nt-service");
  optHidden_ = named(new QRadioButton(QStringLiteral("Hidden"), p), "optHidden");
  // The group keeps at most one start mode checked. Options are added in the same order as the
  // lists in setStartMode and storeStartMode, which number them 1 to 4.
  startModes_ = new QButtonGroup(p);
  int column = 1;
  for (QRadioButton* o : {optNormal_, optSystemTray_, optNTService_, optHidden_}) {
    startModes_->addButton(o);
    // The four options take columns 1 to 4, which leaves column 5 for the setup button.
    start->addWidget(o, 0, column++);
  }
  cmdSetupService_ = named(new QToolButton(p), "cmdSetupService");
  // A picture button: the service installer's picture, the text only where none is.
  cmdSetupService_->setText(QStringLiteral("..."));
  cmdSetupService_->setIcon(pictures::forKey(QStringLiteral("SERVICE")));
  start->addWidget(cmdSetupService_, 0, column);
  outer->addLayout(start);

  cmdSetGlobalConstants_ = named(new QPushButton(QStringLiteral("Setup Global Constants"), p), "cmdSetGlobalConstants");
  outer->addWidget(cmdSetGlobalConstants_, 0, Qt::AlignLeft);

  QWidget* misc = panel(p, "FraMisc2");
  auto* mg = new QGridLayout(misc);
  chkShowUnstable_ = named(new QCheckBox(QStringLiteral("Show \"...not stable\" messages"), misc), "chkShowUnstable");
  chkProcessRO_ = named(new QCheckBox(QStringLiteral("Process ReadOnly Files"), misc), "chkProcessRO",
                        "enable/disable the processing of read-only files");
  chkIdleTimestamp_ = named(new QCheckBox(QStringLiteral("Idle Timestamp :"), misc), "chkIdleTimestamp",
                            "enable/disable idle message");
  // These three start checked and the idle minutes start at 30, the same value that refused input
  // falls back to.
  for (QCheckBox* c : {chkShowUnstable_, chkProcessRO_, chkIdleTimestamp_}) c->setChecked(true);
  txtIdleTimestampValue_ = textBox(misc, "txtIdleTimestampValue", "show idle-message every n min.");
  txtIdleTimestampValue_->setText(QStringLiteral("30"));
  mg->addWidget(chkShowUnstable_, 0, 0, 1, 3);
  mg->addWidget(chkProcessRO_, 1, 0, 1, 3);
  mg->addWidget(chkIdleTimestamp_, 2, 0);
  mg->addWidget(txtIdleTimestampValue_, 2, 1);
  mg->addWidget(named(new QLabel(QStringLiteral("min."), misc), "Label3"), 2, 2);
  outer->addWidget(misc);
  outer->addStretch(1);

  // The filter selects a box's text on focus and checks the idle minutes as the focus leaves.
  for (QLineEdit* t : {txtRoziRoruTitle_, txtLogdir_, txtIdleTimestampValue_}) t->installEventFilter(this);
  new StorableText(txtRoziRoruTitle_, QStringLiteral("The window title"));
  new StorableText(txtLogdir_, QStringLiteral("The log directory"));
}

void GlobalsPage::connectStores() {
  jobfile::GlobalSettings& g = session_.model.Globals;
  // Each handler writes through g, a reference to session_.model.Globals taken once here; on/off
  // flags are stored as 1 or 0.
  connect(txtRoziRoruTitle_, &QLineEdit::textChanged, this, [&g](const QString& t) { g.RoziRoruTitle = t; });
  connect(txtLogdir_, &QLineEdit::textChanged, this, [&g](const QString& t) { g.LogDirectory = t; });
  connect(chkEnableLogging_, &QCheckBox::toggled, this, [this, &g](bool on) {
    g.EnableLogging = on ? 1 : 0;
    updateLogControls();
  });
  connect(chkAutoLogInternal_, &QCheckBox::toggled, this, [&g](bool on) { g.AutoLogInternalCommands = on ? 1 : 0; });
  connect(chkAutoStart_, &QCheckBox::toggled, this, [this, &g](bool on) {
    g.AutoStart = on ? 1 : 0;
    updateAutoStartControls();
  });
  // Switching options emits toggled(false) on the old one and toggled(true) on the new one, so
  // only the true call stores, once per switch.
  for (QRadioButton* o : {optNormal_, optSystemTray_, optNTService_, optHidden_})
    connect(o, &QRadioButton::toggled, this, [this](bool on) {
      if (on) storeStartMode();
    });
  connect(optNTService_, &QRadioButton::clicked, this, [this] { cmdSetupService_->setEnabled(true); });
  connect(cmdSetupService_, &QToolButton::clicked, this, [this] {
    // With no onServiceInstaller set, the click does nothing; onGlobalConstants below works the
    // same way.
    if (onServiceInstaller) onServiceInstaller();
  });
  connect(chkIdleTimestamp_, &QCheckBox::toggled, this, [this] { updateIdleControls(); });
  connect(cmdBrowseLogdir_, &QPushButton::clicked, this, [this] { browseLogDirectory(); });
  connect(cmdSetGlobalConstants_, &QPushButton::clicked, this, [this] {
    if (onGlobalConstants) onGlobalConstants();
  });
  connect(&session_, &Session::modelReplaced, this, &GlobalsPage::showGlobals);
}

void GlobalsPage::showGlobals() {
  const jobfile::GlobalSettings& g = session_.model.Globals;
  {
    // Every child widget gets its own blocker, so setting the texts and boxes fires none of the
    // handlers in connectStores, and the model is not written while it is being read.
    std::vector<std::unique_ptr<QSignalBlocker>> blocks;
    for (QWidget* w : page_->findChildren<QWidget*>()) blocks.push_back(std::make_unique<QSignalBlocker>(w));
    txtRoziRoruTitle_->setText(g.RoziRoruTitle);
    txtLogdir_->setText(g.LogDirectory);
    chkEnableLogging_->setChecked(g.EnableLogging != 0);
    chkAutoLogInternal_->setChecked(g.AutoLogInternalCommands != 0);
    chkAutoStart_->setChecked(g.AutoStart != 0);
    setStartMode(g.AutoStartState);
  }
  // The blockers are released by now. These updates are called by hand because the toggled
  // handlers that would have called them were blocked.
  updateLogControls();
  updateAutoStartControls();
}

// Selects the option of a start mode 1 to 4; 0 (no mode stored) selects none, with the
// group's exclusivity lifted while the options are cleared.
void GlobalsPage::setStartMode(int state) {
  startModes_->setExclusive(false);
  for (QAbstractButton* o : startModes_->buttons()) o->setChecked(false);
  startModes_->setExclusive(true);
  const QList<QRadioButton*> modes{optNormal_, optSystemTray_, optNTService_, optHidden_};
  // For example, 3 selects optNTService_; any value outside 1 to 4 leaves all options cleared.
  if (state >= 1 && state <= 4) modes[state - 1]->setChecked(true);
}

void GlobalsPage::storeStartMode() {
  const QList<QRadioButton*> modes{optNormal_, optSystemTray_, optNTService_, optHidden_};
  // The first checked option gives its position plus one, so SystemTray gives 2; if none is
  // checked, the state stays 0.
  int state = 0;
  for (int i = 0; i < modes.size() && state == 0; ++i)
    if (modes[i]->isChecked()) state = i + 1;
  session_.model.Globals.AutoStartState = state;
  // Only a chosen mode clears AutoStartStateKept; a state of 0 leaves it as it was.
  if (state != 0) session_.model.Globals.AutoStartStateKept.reset();
}

void GlobalsPage::updateLogControls() {
  const bool on = chkEnableLogging_->isChecked();
  txtLogdir_->setEnabled(on);
  cmdBrowseLogdir_->setEnabled(on);
}

void GlobalsPage::updateAutoStartControls() {
  const bool on = chkAutoStart_->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{optNormal_, optSystemTray_, optHidden_}) w->setEnabled(on);
  // The Service option and its setup button are switched off whenever AutoStart is off, but
  // switched on only where IsWindowsNT() is true; otherwise they keep their earlier state.
  if (!on || IsWindowsNT()) {
    optNTService_->setEnabled(on);
    cmdSetupService_->setEnabled(on);
  }
}

void GlobalsPage::updateIdleControls() { txtIdleTimestampValue_->setEnabled(chkIdleTimestamp_->isChecked()); }

bool GlobalsPage::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QLineEdit*>(watched);
  if (!box) return false;
  // A zero timer defers this, so the selection is made after the focus change has been handled.
  if (event->type() == QEvent::FocusIn)
    QTimer::singleShot(0, box, [box] { box->selectAll(); });
  else if (box == txtIdleTimestampValue_ && leavesField(event) && !checking_)
    QTimer::singleShot(0, this, [this] { checkIdleMinutes(); });
  return false;
}

// Any field other than the idle-minutes box passes. MainWindow calls this with its focus widget
// before it switches pages.
bool GlobalsPage::checkField(const QWidget* field) {
  return field != txtIdleTimestampValue_ || checkIdleMinutes();
}

bool GlobalsPage::checkIdleMinutes() {
  const std::optional<double> minutes = FileNumber(txtIdleTimestampValue_->text());
  // Text that FileNumber cannot read is handed to refuse with 30 as the fallback, and the check
  // fails.
  if (!minutes) {
    refuse(checking_, txtIdleTimestampValue_,
           QStringLiteral("Illegal <IdleTimestampValue> value, must be a numeric value!"),
           QStringLiteral("Illegal Value"), QStringLiteral("30"));
    return false;
  }
  // A value that reads below 1, such as 0.5, puts 1 in the box and passes; a value such as 2.5 is
  // kept unchanged.
  if (*minutes < 1) txtIdleTimestampValue_->setText(QStringLiteral("1"));
  return true;
}

void GlobalsPage::browseLogDirectory() {
  // An empty box starts the folder choice at the application's directory. The chosen text goes
  // through textChanged into the model.
  if (txtLogdir_->text().isEmpty()) txtLogdir_->setText(QCoreApplication::applicationDirPath());
  txtLogdir_->setText(SelectFolder(page_, QStringLiteral("Browse Log Directory"), txtLogdir_->text()));
}

}  // namespace mvnz::manager::ui
