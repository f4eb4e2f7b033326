// The Sleep plug-in: pauses the script while the host's events keep being served.
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "library/catalogue.h"
#include "library/waitdispatch.h"
#include "plugins/dialog.h"
#include "plugins/framework.h"
#include "sleepfor.h"

namespace mvnz::plugin {
namespace {

using P = catalogue::param::Sleep;

// Builds its own rows rather than using addParameterBox, so neither box has an entry in labels_,
// and a refused value is named only as "The value".
class SleepDialog final : public CommandDialog {
 public:
  SleepDialog() : CommandDialog(QStringLiteral("Sleep"), QStringLiteral("Command: Sleep")) {
    auto* label = new QLabel(QStringLiteral("Sleep :"), this);
    label->setObjectName(QStringLiteral("lblDelay"));
    delay_ = new QLineEdit(this);
    delay_->setObjectName(QStringLiteral("txtDelay"));
    // The pop-up button types variable tokens into the delay box.
    auto* popup = new PopupButton(delay_, this);
    popup->setObjectName(QStringLiteral("picShowPopup"));
    auto* units = new QLabel(QStringLiteral("unit(s)"), this);
    units->setObjectName(QStringLiteral("lblUnits"));
    auto* sizeLabel = new QLabel(QStringLiteral("Unit Size :"), this);
    sizeLabel->setObjectName(QStringLiteral("lblUnitSize"));
    unit_ = new QComboBox(this);
    unit_->setObjectName(QStringLiteral("cmbUnits"));
    // Editable, so any unit size can be typed; NoInsert keeps typed texts out of the preset list.
    unit_->setEditable(true);
    unit_->setInsertPolicy(QComboBox::NoInsert);
    unit_->addItems({QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("100"),
                     QStringLiteral("1000"), QStringLiteral("10000"), QStringLiteral("100000")});
    // No preset is selected and the edit text is empty, so a new command starts blank and the
    // required check catches it.
    unit_->setCurrentIndex(-1);
    unit_->setEditText(QString());
    auto* ms = new QLabel(QStringLiteral("ms."), this);
    ms->setObjectName(QStringLiteral("lblMs"));
    grid()->addWidget(label, 0, 0);
    grid()->addWidget(delay_, 0, 1);
    grid()->addWidget(popup, 0, 2);
    grid()->addWidget(units, 0, 3);
    grid()->addWidget(sizeLabel, 1, 0);
    grid()->addWidget(unit_, 1, 1);
    grid()->addWidget(ms, 1, 3);
    // The combo's own line edit is what Save tests, so an empty unit text beeps like an empty
    // delay.
    setRequired({delay_, unit_->lineEdit()});
    bindText(delay_, P::Count);
    // Fill shows the stored unit through setEditText, so a value outside the presets appears as it
    // stands.
    bindText(unit_, P::Unit);
  }
  QLineEdit* delay_;
  QComboBox* unit_;
};

class SleepSetup final : public SetupBase {
 protected:
  const Descriptor& descriptor() const override {
    // Data must reach index 2 (count and unit) before Props shows this dialog.
    static const Descriptor d =
        MakeDescriptor(QStringLiteral("Sleep"), QStringLiteral("sleep"), QStringLiteral("Tools"),
                       QStringLiteral("Mervane Plugin: Sleep"), DialogKind::Dialog, 2);
    return d;
  }
  void RunAction(const QStringList& data) override {
    // A fresh timed wait per run; the program's end (service stop, shutdown) ends it
    // early.
    if (sleepaction::SleepFor(data, State().autoLog, LogToDaemon, WaitMilliseconds))
      State().error = true;
  }
  void ShowDialog(const QStringList& data) override {
    SleepDialog dlg;
    dlg.Fill(data);
    dlg.exec();
  }
};

}  // namespace
}  // namespace mvnz::plugin

// Exports the factory that creates SleepSetup when the host asks with the matching ABI version.
MVNZ_PLUGIN_FACTORY(mvnz::plugin::SleepSetup)
