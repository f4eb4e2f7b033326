/*
 * Implements the command-dialog framework: file and folder pickers, the pop-up button beside a
 * box, and CommandDialog, which lays out rows in its grid, binds each control to a Data index,
 * fills the controls from a stored command and stores the values on Ok. A subclass adds its boxes,
 * marks the required ones and binds them in its constructor; Fill then runs before exec. Fill
 * clears and refills kept_ with each shown text. Collect reads its values back through kept_, so a
 * text the user left alone is stored exactly as it stood. Save checks the required boxes,
 * collects, refuses unstorable text, then calls StoreDialogData.
 */
#include "plugins/dialog.h"

#include <dlfcn.h>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/vistrel.h"
#include "library/catalogue.h"
#include "library/tokens.h"
#include "platform/prompts.h"
#include "plugins/framework.h"
#include "plugins/popup.h"

namespace mvnz::plugin {
namespace {

// The folder of the plug-in library this code is linked into. A plug-in is loaded
// through its open descriptor ("/proc/self/fd/<n>"), which names the library's file.
QString libraryFolder() {
  // dladdr on this function's own address finds the shared object that contains it, so the answer
  // is this plug-in's library even though the framework is linked into each one.
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&libraryFolder), &info) || !info.dli_fname) return {};
  const QFileInfo library(QFile::decodeName(info.dli_fname));
  // Resolves links such as the descriptor path to the real file; when that fails, the folder of
  // the name as given is used.
  const QString real = library.canonicalFilePath();
  return real.isEmpty() ? library.absolutePath() : QFileInfo(real).absolutePath();
}

// The start of an empty box's browse, and the text that means "nothing chosen".
const QString kBrowseRoot = QStringLiteral("/");

}  // namespace

QString BrowseForFile(const QString& kind, const QString& defaultPath, QWidget* owner) {
  QString filter, title;
  if (kind == QLatin1String("PROG")) {
    filter = QStringLiteral("Program files (*.exe *.com *.bat *.cmd)");
    title = QStringLiteral("Select Program File");
  } else {
    filter = QStringLiteral("All files (*)");
    title = QStringLiteral("Select File");
  }
  // The dialog opens in the library's folder; defaultPath is only what a cancel returns.
  QFileDialog dlg(owner, title, libraryFolder(), filter);
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  // A cancel, or an accept with nothing selected, gives back defaultPath unchanged.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return defaultPath;
  return dlg.selectedFiles().constFirst();
}

QString BrowseForFolder(const QString& title, const QString& defaultPath, QWidget* owner) {
  QFileDialog dlg(owner, title, defaultPath);
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setOption(QFileDialog::ShowDirsOnly);
  dlg.setFileMode(QFileDialog::Directory);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return defaultPath;
  const QString chosen = dlg.selectedFiles().constFirst();
  // An empty selection also falls back to defaultPath.
  return chosen.isEmpty() ? defaultPath : chosen;
}

PopupButton::PopupButton(QLineEdit* target, QWidget* parent) : QWidget(parent), target_(target) {
  setToolTip(QStringLiteral("click to select command/variable"));
  setFixedSize(18, 18);
  setCursor(Qt::PointingHandCursor);
}

void PopupButton::mousePressEvent(QMouseEvent* event) {
  // Focuses the box first so the chosen token is typed into this box at its caret.
  target_->setFocus(Qt::MouseFocusReason);
  PopUp().popup(target_, event->globalPosition().toPoint());
  event->accept();
}

void PopupButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  // Shrinks by one pixel so the right and bottom edges of the frame fall inside the widget.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.drawText(rect(), Qt::AlignCenter, QStringLiteral("<>"));
}

CommandDialog::CommandDialog(const QString& caption, const QString& header, int headerBorderStyle,
                             QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Edit Command: ") + caption);
  setModal(true);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(controls::makeHeaderPanel(header, this, static_cast<qint16>(headerBorderStyle)));
  grid_ = new QGridLayout;
  outer->addLayout(grid_);
  outer->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
  ok->setObjectName(QStringLiteral("cmdSave"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel->setObjectName(QStringLiteral("cmdCancel"));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  outer->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &CommandDialog::Save);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Fixed width of 460; the height is whatever the laid-out rows need.
  resize(460, sizeHint().height());
}

QLineEdit* CommandDialog::addParameterBox(const QString& labelName, const QString& labelText,
                                          const QString& boxName, const QString& popupName,
                                          Browse browse, const QString& browseName) {
  // Below every row the grid holds, the dialog's own ones too.
  const int row = grid_->rowCount() + 1;
  auto* label = new QLabel(labelText, this);
  label->setObjectName(labelName);
  // With rowCount r, the label spans three columns on row r and the box goes on row r + 1.
  grid_->addWidget(label, row - 1, 0, 1, 3);
  auto* box = new QLineEdit(this);
  box->setObjectName(boxName);
  // The label text is kept so RefusesUnstorable can name this field.
  labels_.insert(box, labelText);
  grid_->addWidget(box, row, 0);
  if (!popupName.isEmpty()) {
    auto* pop = new PopupButton(box, this);
    pop->setObjectName(popupName);
    grid_->addWidget(pop, row, 1);
  }
  if (browse != Browse::None) {
    auto* b = new QPushButton(QStringLiteral("..."), this);
    b->setObjectName(browseName);
    b->setFixedWidth(32);
    grid_->addWidget(b, row, 2);
    connect(b, &QPushButton::clicked, this, [this, box, browse] { BrowseInto(box, browse); });
  }
  return box;
}

QCheckBox* CommandDialog::addCheckBox(const QString& name, const QString& text) {
  auto* c = new QCheckBox(text, this);
  c->setObjectName(name);
  // Each check box takes a fresh row spanning all three columns.
  grid_->addWidget(c, grid_->rowCount(), 0, 1, 3);
  return c;
}

CommandDialog::CheckReading CommandDialog::OnWhen(std::function<bool(const QString&)> on) {
  return [on = std::move(on)](const QString& text) { return on(text) ? Qt::Checked : Qt::Unchecked; };
}

void CommandDialog::bindText(QWidget* box, int index) { bindings_.append({box, index, {}}); }

void CommandDialog::bindCheck(QCheckBox* box, int index, CheckReading reading) {
  // The default reading ticks any non-zero Val. For example, "0" is clear, while "1" and "-1" are
  // ticked.
  if (!reading) reading = OnWhen([](const QString& text) { return Val(text) != 0; });
  bindings_.append({box, index, std::move(reading)});
}

bool CommandDialog::Fill(const QStringList& data) {
  kept_.Clear();
  // A new command has every bound parameter empty; then nothing is shown and kept_ stays empty.
  const bool stored = std::any_of(bindings_.cbegin(), bindings_.cend(), [&](const Binding& b) {
    return !Param(data, b.index).isEmpty();
  });
  if (!stored) return false;
  for (const Binding& b : bindings_) Show(b, Param(data, b.index));
  return true;
}

void CommandDialog::Show(const Binding& b, const QString& text) {
  if (auto* box = qobject_cast<QLineEdit*>(b.control)) {
    box->setText(text);
  } else if (auto* list = qobject_cast<QComboBox*>(b.control)) {
    list->setEditText(text);
  } else if (auto* check = qobject_cast<QCheckBox*>(b.control)) {
    bool number = false;
    // Greyed for a token or an exact number 2. For example, "2" is greyed, while "1" is shown by
    // the reading.
    const bool greyed = tokens::HoldsToken(text) || (Val(text, &number) == 2 && number);
    check->setCheckState(greyed ? Qt::PartiallyChecked : b.reading(text));
    if (greyed)
      connect(check, &QCheckBox::stateChanged, check, [check](int state) {
        if (state != Qt::PartiallyChecked) check->setTristate(false);
      });
  }
  // Records the shown text so Collect can return it unchanged while the control still shows it.
  kept_.Shown(b.control, text);
}

QStringList CommandDialog::Collect() const {
  int count = 0;
  // The list is as long as the highest bound index, and Data index i goes to element i - 1, so
  // indices start at 1. For example, bindings at 1 and 3 give three values, the second "".
  for (const Binding& b : bindings_) count = std::max(count, b.index);
  QStringList values(count);
  for (const Binding& b : bindings_) values[b.index - 1] = kept_.Text(b.control);
  return values;
}

void CommandDialog::BrowseInto(QLineEdit* box, Browse browse) {
  const bool wasEmpty = box->text().isEmpty();
  const QString start = wasEmpty ? kBrowseRoot : box->text();
  const QString chosen = browse == Browse::Folder
                             ? BrowseForFolder(QStringLiteral("Browse Directory"), start, this)
                             : BrowseForFile(QStringLiteral("FILE"), start, this);
  // An empty box stays empty when the browse returns the root unchanged, whether by cancel or by
  // picking "/".
  box->setText(wasEmpty && chosen == kBrowseRoot ? QString() : chosen);
}

void CommandDialog::Save() {
  // Stops at the first empty required box; the dialog stays open and nothing is stored.
  for (QLineEdit* box : required_)
    if (box->text().isEmpty()) {
      prompts::beep();
      return;
    }
  const QStringList values = Collect();
  // A refusal also leaves the dialog open with nothing stored.
  if (RefusesUnstorable(values)) return;
  StoreDialogData(values);
  accept();
}

bool CommandDialog::RefusesUnstorable(const QStringList& values) {
  for (const QString& value : values) {
    // A non-empty result describes what the configuration file cannot carry.
    const QString what = catalogue::Unstorable(value);
    if (what.isEmpty()) continue;
    // The field it came from, among every text box of the dialog (an editable list's
    // own too); named by its label where it has one.
    QLineEdit* from = nullptr;
    // Takes the first visible line edit whose text equals the value; this includes an editable
    // combo's own line edit, and when two boxes hold the same text, the first one found is named.
    for (QLineEdit* box : findChildren<QLineEdit*>())
      if (!from && box->isVisibleTo(this) && box->text() == value) from = box;
    QString field = from ? labels_.value(from).trimmed() : QString();
    while (field.endsWith(QLatin1Char(':'))) field = field.chopped(1).trimmed();
    field = field.isEmpty() ? QStringLiteral("The value") : QLatin1Char('"') + field + QLatin1Char('"');
    prompts::message(field + QStringLiteral(" cannot hold ") + what + QLatin1Char('.'), windowTitle(),
                     prompts::Icon::Exclamation);
    // Puts the caret in the offending field so the user can correct it.
    if (from) from->setFocus();
    return true;
  }
  return false;
}

namespace {

class FolderDialog final : public CommandDialog {
 public:
  FolderDialog(const QString& caption, const QString& header) : CommandDialog(caption, header) {
    box_ = addParameterBox(QStringLiteral("lblMessage"), QStringLiteral("Directory:"),
                           QStringLiteral("txtDirectory"), QStringLiteral("picShowPopup2"),
                           Browse::Folder, QStringLiteral("cmdBrowseDir"));
    setRequired({box_});
    // The single box is bound to the folder parameter's index.
    bindText(box_, catalogue::param::Folder::Path);
  }
  QLineEdit* box_;
};

}  // namespace

void ShowFolderDialog(const QString& caption, const QString& header, const QStringList& data) {
  FolderDialog dlg(caption, header);
  // Fill shows a stored path, and Ok stores the box through Save.
  dlg.Fill(data);
  dlg.exec();
}

}  // namespace mvnz::plugin
