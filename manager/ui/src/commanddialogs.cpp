/*
 * Builds the modal dialogs for the built-in Reschedule, Load Config and Comment commands, and runs
 * these and the error-action dialog from CommandDialogs::edit. Each dialog fills its boxes from
 * the command's first parameter, and on Ok checks the text with FieldRefusal before accepting.
 * Once accepted, its parameters method gives the new values, with parameter 1 set and the rest
 * empty. The reschedule dialog keeps the stored request verbatim while neither the kind nor the
 * value was changed.
 */
#include "manager/ui/commanddialogs.h"

#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include "controls/vistrel.h"
#include "library/builtinreading.h"
#include "library/catalogue.h"
#include "dialogparts.h"
#include "manager/script.h"
#include "manager/session.h"
#include "manager/ui/choosers.h"
#include "manager/ui/erroractiondialog.h"
#include "manager/ui/imagelists.h"
#include "platform/prompts.h"

namespace mvnz::manager::ui {

using namespace dialogparts;

namespace {

// Parameter 1 as given, 2..30 empty.
Parameters onlyFirst(const QString& data1) {
  // A default-constructed Parameters; only slot 1 is filled.
  Parameters out;
  out[1] = data1;
  return out;
}

// One radio button of the reschedule dialog: the request letter it stands for, its object name and
// its caption.
struct RescheduleOption {
  char letter;
  const char* name;
  const char* caption;
};
// The order here is the order of options_, so index i of options_ is always the button for entry
// i's letter.
constexpr RescheduleOption kRescheduleOptions[] = {
    {'I', "optInterval", "Interval (sec.)"},
    {'M', "optAddMinutes", "Plus n Minutes"},
    {'H', "optAddHours", "Plus n Hours"},
    {'D', "optAddDays", "Plus n Days"},
    {'W', "optWeek", "Plus n Weeks"},
    {'N', "optMonth", "Plus n Months"},
    {'T', "optTomorrow", "Tomorrow at hh:mm"},
    {'S', "optDateTime", "At dd-mmm-yyyy hh:mm"},
};

}  // namespace

RescheduleDialog::RescheduleDialog(const jobfile::CommandEntry& command, const DialogAids& aids,
                                   QWidget* parent)
    : QDialog(parent),
      value_(makeBox(QStringLiteral("txtInterval"), {}, this)),
      picSelect_(tokensButton(this, "picSelect", aids.variables, value_)) {
  startDialog(this, QStringLiteral("frmCommandReschedule"),
              QStringLiteral("Edit Command: Reschedule"));
  auto* group = new QButtonGroup(this);
  auto* grid = new QGridLayout;
  // Each pass adds one button; options_.size() before the append is that button's index.
  for (const RescheduleOption& o : kRescheduleOptions) {
    auto* button = new QRadioButton(QString::fromLatin1(o.caption), this);
    button->setObjectName(QString::fromLatin1(o.name));
    group->addButton(button);
    // Four rows per column: index 4 (Plus n Weeks) lands at row 0, column 1, so the eight options
    // form two columns of four.
    grid->addWidget(button, int(options_.size()) % 4, int(options_.size()) / 4);
    options_.append(button);
  }
  // Must run after the loop: fill checks buttons through options_.
  fill(command.Data[1]);
  auto* valueRow = new QHBoxLayout;
  valueRow->addWidget(makeLabel(QStringLiteral("Label1"), QStringLiteral("Value :"), this));
  valueRow->addWidget(value_);
  valueRow->addWidget(picSelect_);
  auto* fields = new QVBoxLayout;
  fields->addLayout(grid);
  fields->addLayout(valueRow);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(controls::makeHeaderPanel(QStringLiteral("Command: Reschedule"), this));
  layout->addLayout(besidePicture(this, "Picture1", aids.picture, fields));
  layout->addLayout(makeButtons(this, [this] {
    if (!refuses(this, value_, FieldRefusal(QStringLiteral("The value"), value_->text()))) accept();
  }));
}

// A stored request is shown as the daemon reads it: its letter's option and its value.
// A letter that is none of the eight chooses no option (the daemon runs none of them);
// a request without a comma shows its letter's option and no value (the daemon does
// not apply it); an empty request opens as designed, the first kind and no value.
void RescheduleDialog::fill(const QString& request) {
  stored_ = request;
  // An empty request has no letter, so the first option, Interval, is checked and the value stays
  // empty.
  if (request.isEmpty()) {
    options_.front()->setChecked(true);
  } else {
    const builtins::ReschedulePieces pieces = builtins::SplitReschedule(request);
    storedLetter_ = pieces.letter;
    // A letter matching none of the eight leaves every button unchecked.
    if (QRadioButton* b = option(pieces.letter)) b->setChecked(true);
    value_->setText(pieces.value.value_or(QString()));
    kept_.Shown(value_, value_->text());
  }
  // Snapshot of what the dialog first shows; parameters compares against it to tell whether the
  // user changed anything.
  shownLetter_ = checkedLetter();
  shownValue_ = value_->text();
}

QRadioButton* RescheduleDialog::option(const QString& letter) const {
  for (qsizetype i = 0; i < options_.size(); ++i)
    if (letter == QLatin1Char(kRescheduleOptions[i].letter)) return options_[i];
  return nullptr;
}

QString RescheduleDialog::checkedLetter() const {
  for (qsizetype i = 0; i < options_.size(); ++i)
    if (options_[i]->isChecked()) return QString(QLatin1Char(kRescheduleOptions[i].letter));
  // No button checked, which fill leaves for an unknown stored letter.
  return {};
}

// The stored request while the user changed neither the kind nor the value; otherwise
// the kind's letter, a comma and the value (a stored letter no option shows stays).
Parameters RescheduleDialog::parameters() const {
  const QString letter = checkedLetter();
  const QString value = value_->text();
  // Nothing changed: the stored request comes back as it was, even one without a comma.
  if (letter == shownLetter_ && value == shownValue_) return onlyFirst(stored_);
  // With no option checked, the stored letter is reused, so a stored "X" request with a new value
  // still begins with "X,".
  return onlyFirst((letter.isEmpty() ? storedLetter_ : letter) + QLatin1Char(',') +
                   kept_.Text(value_));
}

LoadConfigDialog::LoadConfigDialog(const jobfile::CommandEntry& command,
                                   std::function<QString()> choose, const DialogAids& aids,
                                   QWidget* parent)
    : QDialog(parent),
      path_(makeBox(QStringLiteral("txtConfigFile"), command.Data[1], this)),
      choose_(std::move(choose)),
      picShowPopup2_(tokensButton(this, "picShowPopup2", aids.variables, path_)) {
  kept_.Shown(path_, command.Data[1]);
  startDialog(this, QStringLiteral("frmCommandLoadConfig"),
              QStringLiteral("Edit Command: Load Config"));
  path_->setAcceptDrops(true);
  path_->installEventFilter(this);
  auto* browse = new QPushButton(QStringLiteral("..."), this);
  browse->setObjectName(QStringLiteral("cmdLoadConfig"));
  connect(browse, &QPushButton::clicked, this, [this] {
    // Without a chooser, or when it returns "", the box keeps its text.
    const QString chosen = choose_ ? choose_() : QString();
    if (!chosen.isEmpty()) path_->setText(chosen);
  });
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(path_);
  pathRow->addWidget(browse);
  pathRow->addWidget(picShowPopup2_);
  auto* fields = new QVBoxLayout;
  fields->addWidget(makeLabel(QStringLiteral("lblMessage"),
                              QStringLiteral("Mervane Zuri Configuration File :"), this));
  fields->addLayout(pathRow);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(controls::makeHeaderPanel(QStringLiteral("Command: LoadConfig"), this));
  layout->addLayout(besidePicture(this, "Picture1", aids.picture, fields));
  layout->addLayout(makeButtons(this, [this] { save(); }));
  // Width fixed at 460, height as the layout needs.
  resize(460, sizeHint().height());
}

void LoadConfigDialog::save() {
  const QString path = path_->text();
  if (!refuses(this, path_, FieldRefusal(QStringLiteral("The configuration file"), path))) accept();
}

Parameters LoadConfigDialog::parameters() const { return onlyFirst(kept_.Text(path_)); }

namespace {

// The first local file a drag carries, or "" when it carries none.
QString firstDroppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  const QList<QUrl> urls = data->urls();
  return urls.isEmpty() || !urls.front().isLocalFile() ? QString() : urls.front().toLocalFile();
}

}  // namespace

// Files may be dropped on the path box; a folder may not. The box takes the first
// file's full path and ignores the rest.
bool LoadConfigDialog::eventFilter(QObject* watched, QEvent* event) {
  // Only the path box's events are handled here; all others go to the base filter.
  if (watched != path_) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      const QString file = firstDroppedFile(drag->mimeData());
      // Only a local file that is not a folder, offered for copying, is accepted.
      if (!file.isEmpty() && !QFileInfo(file).isDir() &&
          (drag->possibleActions() & Qt::CopyAction)) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      // Returning true keeps the line edit's own drag handling from running.
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString file = firstDroppedFile(drop->mimeData());
      if (!file.isEmpty()) {
        // The box gets the absolute form of the first file's path.
        path_->setText(QFileInfo(file).absoluteFilePath());
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
      } else {
        drop->ignore();
      }
      return true;
    }
    default:
      return QDialog::eventFilter(watched, event);
  }
}

QString FieldRefusal(const QString& field, const QString& text) {
  // An empty result from Unstorable means the text can be stored, and then no refusal is given.
  const QString what = catalogue::Unstorable(text);
  // For example, field "The value" becomes "The value cannot hold …." followed by what Unstorable
  // named.
  return what.isEmpty() ? QString() : field + QStringLiteral(" cannot hold ") + what + QLatin1Char('.');
}

QString CommentRefusal(const QString& text) { return FieldRefusal(QStringLiteral("A comment"), text); }

CommentDialog::CommentDialog(const jobfile::CommandEntry& command, const DialogAids& aids,
                             QWidget* parent)
    : QDialog(parent),
      text_(makeBox(QStringLiteral("txtComment"), command.Data[1], this)) {
  kept_.Shown(text_, command.Data[1]);
  startDialog(this, QStringLiteral("frmCommandComment"), QStringLiteral("Edit Command: Comment"));
  auto* fields = new QVBoxLayout;
  fields->addWidget(makeLabel(QStringLiteral("lblMessage"), QStringLiteral("Comment :"), this));
  fields->addWidget(text_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(controls::makeHeaderPanel(QStringLiteral("Command: Comment"), this));
  layout->addLayout(besidePicture(this, "Picture1", aids.picture, fields));
  layout->addLayout(makeButtons(this, [this] { save(); }));
  // Starts with the whole comment selected, so typing replaces it.
  text_->selectAll();
  resize(420, sizeHint().height());
}

void CommentDialog::save() {
  if (!refuses(this, text_, CommentRefusal(text_->text()))) accept();
}

Parameters CommentDialog::parameters() const { return onlyFirst(kept_.Text(text_)); }

std::optional<Parameters> CommandDialogs::edit(BuiltinDialog which, Session& session,
                                               const jobfile::CommandEntry& command) {
  DialogAids aids;
  aids.variables = variables_;
  // Without an image list the dialogs' picture stays an empty icon.
  if (images_) aids.picture = images_->large(script::CommandImage(session.catalog, command.Name));
  switch (which) {
    case BuiltinDialog::Reschedule: {
      RescheduleDialog dialog(command, aids, owner_);
      // Cancel or close gives nullopt; Ok gives the dialog's parameters.
      if (dialog.exec() != QDialog::Accepted) return std::nullopt;
      return dialog.parameters();
    }
    case BuiltinDialog::Comment: {
      CommentDialog dialog(command, aids, owner_);
      if (dialog.exec() != QDialog::Accepted) return std::nullopt;
      return dialog.parameters();
    }
    case BuiltinDialog::LoadConfig: {
      LoadConfigDialog dialog(command, chooseConfig_, aids, owner_);
      if (dialog.exec() != QDialog::Accepted) return std::nullopt;
      return dialog.parameters();
    }
    case BuiltinDialog::ErrorAction: {
      ErrorActionContext context;
      // The fork targets are listed in model order, so a list index is a RoziRoruner index.
      for (const jobfile::RoziRoruner& r : session.model.RoziRoruners) context.roziRoruners << r.Name;
      context.current = session.CurrentRoziRoruner;
      // kNoParent when the current RoziRoruner has no parent entry; checkTarget compares the
      // parent only when it is zero or more.
      context.parent = session.parentIndex.value(session.CurrentRoziRoruner, kNoParent);
      context.chooseFolder = [this](const QString& title, const QString& start) {
        return SelectFolder(owner_, title, start);
      };
      context.variables = variables_;
      ErrorActionDialog dialog(command, std::move(context), owner_);
      if (dialog.exec() != QDialog::Accepted) return std::nullopt;
      return dialog.parameters();
    }
  }
  // Reached only by a value outside the four handled cases.
  return std::nullopt;
}

}  // namespace mvnz::manager::ui
