/*
 * Dialog where three ticks choose the removal steps and three buttons confirm, reset or tick all.
 * A progress dialog is built hidden as its child. Ok hides the main dialog and hands the ticks to
 * RemoveTicked, which calls showStep as each step begins. showStep updates the label and processes
 * events so the text is painted while the blocking step runs. Afterwards the progress window is
 * hidden, the summary shown and the dialog accepted, which ends its exec.
 */
#include "deployer/frmremove.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>


namespace mvnz::deployer {

namespace {

QCheckBox* Box(const char* name, const char* text, QWidget* parent) {
  auto* b = new QCheckBox(QLatin1String(text), parent);
  b->setObjectName(QLatin1String(name));
  return b;
}

QPushButton* Button(const char* name, const char* text, QWidget* parent) {
  auto* b = new QPushButton(QLatin1String(text), parent);
  b->setObjectName(QLatin1String(name));
  return b;
}

// Only a full check counts, so a partial state reads as not ticked.
bool Ticked(const QCheckBox* box) { return box->checkState() == Qt::Checked; }

}  // namespace

frmRemove::frmRemove(const QString& programFolder, QWidget* parent)
    : QDialog(parent), programFolder_(programFolder) {
  setObjectName(QStringLiteral("frmRemove"));
  setWindowTitle(QLatin1String(kCaption));
  setModal(true);
  chkRemoveServices = Box("chkRemoveServices", "Remove Service", this);
  chkRemoveConfig = Box("chkRemoveConfig", "Remove Configuration (ini-files)", this);
  chkRemoveRegistry = Box("chkRemoveRegistry", "Remove Registry Keys", this);
  cmdOk = Button("cmdOk", "&Ok", this);
  cmdOk->setDefault(true);
  cmdDefault = Button("cmdDefault", "&Default", this);
  cmdSelectAll = Button("cmdSelectAll", "Select &All", this);
  // Same ticks as the Default button and as the defaults of Ticks.
  setTicks(true, false, false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cmdOk);
  buttons->addWidget(cmdDefault);
  buttons->addWidget(cmdSelectAll);
  auto* column = new QVBoxLayout(this);
  for (QCheckBox* b : {chkRemoveServices, chkRemoveConfig, chkRemoveRegistry})
    column->addWidget(b);
  column->addLayout(buttons);

  // A child of this dialog, so it is destroyed with it; it stays hidden until the first step.
  frmProgress = new QDialog(this);
  frmProgress->setObjectName(QStringLiteral("frmProgress"));
  frmProgress->setWindowTitle(QLatin1String(kCaption));
  lblProgress = new QLabel(frmProgress);
  lblProgress->setObjectName(QStringLiteral("lblProgress"));
  lblProgress->setMinimumWidth(320);
  auto* busy = new QProgressBar(frmProgress);
  busy->setRange(0, 0);  // no figure to show: a moving bar while a step runs
  auto* progress = new QVBoxLayout(frmProgress);
  progress->addWidget(lblProgress);
  progress->addWidget(busy);

  connect(cmdOk, &QPushButton::clicked, this, &frmRemove::cmdOk_Click);
  connect(cmdDefault, &QPushButton::clicked, this, &frmRemove::cmdDefault_Click);
  connect(cmdSelectAll, &QPushButton::clicked, this, &frmRemove::cmdSelectAll_Click);
}

void frmRemove::setTicks(bool service, bool config, bool registry) {
  chkRemoveServices->setChecked(service);
  chkRemoveConfig->setChecked(config);
  chkRemoveRegistry->setChecked(registry);
}

void frmRemove::cmdDefault_Click() { setTicks(true, false, false); }

void frmRemove::cmdSelectAll_Click() { setTicks(true, true, true); }

void frmRemove::showStep(const QString& text) {
  lblProgress->setText(text);
  frmProgress->show();
  // Without this the label and moving bar would not repaint while the step blocks the event loop.
  QApplication::processEvents();
}

void frmRemove::cmdOk_Click() {
  // Hidden first so that it cannot be clicked again while the steps run.
  hide();
  const Summary summary =
      RemoveTicked(programFolder_,
                   {Ticked(chkRemoveServices), Ticked(chkRemoveConfig), Ticked(chkRemoveRegistry)},
                   [this](const QString& step) { showStep(step); }, waitReportMs);
  frmProgress->hide();
  ShowSummary(summary);
  // Ends exec in main, which then returns 0 whatever the summary says.
  accept();
}

}  // namespace mvnz::deployer
