/*
 * Builds three popup menus whose items type token text into a chosen line edit, plus a
 * stable-timer menu that reports a setting. The Entry tables and the constant and variable
 * families are turned into actions by tokenItem, which names each action and connects it to
 * insertToken. Before showing a menu, popup and popupBelow refresh the constant captions from the
 * session, then remember and focus the target line edit. A triggered item inserts its token into
 * that edit while it is still enabled. The stable-timer items instead pass "20" or "-1" to
 * setStableTimer, when one is set.
 */
#include "manager/ui/variablesmenu.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPoint>
#include <QWidget>

#include "library/tokens.h"
#include "manager/session.h"

namespace mvnz::manager::ui {

namespace {

using tokens::Family;
using tokens::Token;

// Pairs an action's object name, by which findChild can reach it later, with the token the action
// inserts.
struct Entry {
  const char* objectName;
  Token token;
};

const Entry kFileItems[] = {{"mnuVariablesInputPathFileName", Token::ScanPathFileName},
                            {"mnuVariablesFileName", Token::FileName},
                            {"mnuVariablesFileNameExt", Token::FileNameExt},
                            {"mnuFileFileNameNoExt", Token::FileNameNoExt}};
const Entry kDirItems[] = {{"mnuVariablesInputdir", Token::ScanDir},
                           {"mnuVariablesInputPath", Token::ScanPath},
                           {"mnuVariablesSubDir", Token::SubDir}};
const Entry kInfoItems[] = {{"mnuCommandsFileFileSize", Token::FileSize},
                            {"mnuCommandsFileTimeStamp", Token::FileTimeStamp},
                            {"mnuFileOwner", Token::FileOwner},
                            {"mnuCommandsTotalFileNumber", Token::TotalFileNumber},
                            {"mnuCommandsCurrentFileNumber", Token::CurrentFileNumber}};
const Entry kDateItems[] = {{"mnuCommandsDateDate", Token::DayMonthNameYear},
                            {"mnuCommandsDateDD", Token::Day},
                            {"mnuCommandsDateMMM", Token::MonthName},
                            {"mnuCommandsDateMM", Token::Month},
                            {"mnuCommandsDateYYYY", Token::Year},
                            {"mnuDateYY", Token::Year2},
                            {"mnuDateWeek", Token::WeekNumber},
                            {"mnuDateWeekday", Token::DayOfWeek}};
const Entry kTimeItems[] = {{"mnuCommandsTimeTime", Token::Time},
                            {"mnuCommandsTimeHH", Token::Hour},
                            {"mnuCommandsTimeMM", Token::Minute},
                            {"mnuCommandsTimeSS", Token::Second}};
// Separate names from kTimeItems, so the scan-folder menu's time actions never share object names
// with the command menu's; unlike kTimeItems, it has no whole-time entry.
const Entry kTimeItems2[] = {{"mnuCommandsTimeHH2", Token::Hour},
                             {"mnuCommandsTimeMM2", Token::Minute},
                             {"mnuCommandsTimeSS2", Token::Second}};
const Entry kRoziRorunerItems[] = {{"mnuFSname", Token::RoziRorunerName},
                                   {"mnuFSdesc", Token::RoziRorunerDescription}};

// The new submenu belongs to parent, so it lives as long as the menu above it; the title is read
// as UTF-8 and the object name as Latin-1.
QMenu* submenu(QMenu* parent, const char* objectName, const char* title) {
  QMenu* m = parent->addMenu(QString::fromUtf8(title));
  m->setObjectName(QLatin1String(objectName));
  return m;
}

}  // namespace

// owner becomes both this object's parent and the menus' parent, so parent()->findChild in the
// Refresh methods searches every action built here.
VariablesMenu::VariablesMenu(Session& session, QWidget* owner) : QObject(owner), session_(session) {
  build(owner);
}

// The caption starts as the token but may later be replaced by a constant's caption; the lambda
// captures the token itself, so a changed caption never changes what is typed.
QAction* VariablesMenu::tokenItem(QMenu* menu, const QString& objectName, const QString& token) {
  QAction* a = menu->addAction(token);
  a->setObjectName(objectName);
  a->setData(token);  // the token is typed from here, whatever the caption shows
  connect(a, &QAction::triggered, this, [this, token] { insertToken(token); });
  return a;
}

void VariablesMenu::build(QWidget* owner) {
  // suffix is appended to each object name, e.g. "mnuCommandsDateDD" with "2" gives
  // "mnuCommandsDateDD2", so one table can fill two menus without clashing names.
  auto entries = [this](QMenu* m, std::span<const Entry> items, const char* suffix = "") {
    for (const Entry& e : items) tokenItem(m, QLatin1String(e.objectName) + QLatin1String(suffix), tokens::Text(e.token));
  };
  // Tokens are numbered from 1 but object names from 0: for n = 1 the action is "mnuLCdata_0" and
  // inserts tokens::Text(f, 1).
  auto family = [this](QMenu* m, const char* objectName, Family f) {
    for (int n = 1; n <= tokens::kFamilySize; ++n)
      tokenItem(m, QStringLiteral("%1_%2").arg(QLatin1String(objectName)).arg(n - 1), tokens::Text(f, n));
  };

  mnuCommand_ = new QMenu(QStringLiteral("Command"), owner);
  mnuCommand_->setObjectName(QStringLiteral("mnuCommand"));
  entries(submenu(mnuCommand_, "mnuVariablesFile", "File..."), kFileItems);
  entries(submenu(mnuCommand_, "mnuDirectory", "Directory..."), kDirItems);
  entries(submenu(mnuCommand_, "mnuFileInfo", "FileInfo..."), kInfoItems);
  mnuCommand_->addSeparator()->setObjectName(QStringLiteral("mnuParamBreak1"));
  QMenu* locals = submenu(mnuCommand_, "mnuLocals", "Locals...");
  family(submenu(locals, "mnuLocalsConstants", "Constants..."), "mnuLocalsConstantsLC", Family::LocalConstant);
  family(submenu(locals, "mnuLocalsVariables", "Variables..."), "mnuLocalsVariablesLV", Family::LocalVariable);
  QMenu* globals = submenu(mnuCommand_, "mnuGlobals", "Globals...");
  family(submenu(globals, "mnuGlobalsConstants", "Constants..."), "mnuGlobalsConstantsGC", Family::GlobalConstant);
  family(submenu(globals, "mnuGlobalsVariables", "Variables..."), "mnuGlobalsConstantsGV", Family::GlobalVariable);
  mnuCommand_->addSeparator()->setObjectName(QStringLiteral("mnuParamBreak2"));
  entries(submenu(mnuCommand_, "mnuCommandsDate", "Date..."), kDateItems);
  entries(submenu(mnuCommand_, "mnuCommandsTime", "Time..."), kTimeItems);
  mnuCommand_->addSeparator()->setObjectName(QStringLiteral("br10"));
  entries(submenu(mnuCommand_, "mnuFS", "RoziRoruner..."), kRoziRorunerItems);

  mnuScanDir_ = new QMenu(QStringLiteral("ScanDirectory"), owner);
  mnuScanDir_->setObjectName(QStringLiteral("mnuScanDir"));
  family(submenu(mnuScanDir_, "mnuLC", "Local Constants"), "mnuLCdata", Family::LocalConstant);
  family(submenu(mnuScanDir_, "mnuGC", "Global Constants"), "mnuGCdata", Family::GlobalConstant);
  mnuScanDir_->addSeparator()->setObjectName(QStringLiteral("br2"));
  family(submenu(mnuScanDir_, "mnuGV", "Global Variables"), "mnuGVdata", Family::GlobalVariable);
  mnuScanDir_->addSeparator()->setObjectName(QStringLiteral("br0"));
  entries(submenu(mnuScanDir_, "mnuDate2", "Date"), kDateItems, "2");
  entries(submenu(mnuScanDir_, "mnuTime", "Time"), kTimeItems2);

  mnuStableTimer_ = new QMenu(QStringLiteral("StableTimer"), owner);
  mnuStableTimer_->setObjectName(QStringLiteral("mnuStableTimer"));
  QAction* def = mnuStableTimer_->addAction(QStringLiteral("Default"));
  def->setObjectName(QStringLiteral("mnuSTdefault"));
  mnuStableTimer_->addSeparator()->setObjectName(QStringLiteral("br3"));
  mnuSTnoTimestamp_ = mnuStableTimer_->addAction(QStringLiteral("Disable Timestamp-Check"));
  mnuSTnoTimestamp_->setObjectName(QStringLiteral("mnuSTnoTimestamp"));
  mnuSTnoTimestamp_->setCheckable(true);
  // Default unchecks the timestamp option and reports "20"; with no setStableTimer set, only the
  // check mark changes.
  connect(def, &QAction::triggered, this, [this] {
    mnuSTnoTimestamp_->setChecked(false);
    if (setStableTimer) setStableTimer(QStringLiteral("20"));
  });
  // Checked reports "-1", unchecked reports "20".
  connect(mnuSTnoTimestamp_, &QAction::triggered, this, [this](bool checked) {
    if (setStableTimer) setStableTimer(checked ? QStringLiteral("-1") : QStringLiteral("20"));
  });
}

// Captions use index n while object names use n - 1, as in family. A prefix or number with no
// matching action is skipped. With no current job, each caption is built from an empty value.
void VariablesMenu::RefreshLocalConstantCaptions() {
  const jobfile::RoziRoruner* r = session_.current();
  for (const char* name : {"mnuLocalsConstantsLC", "mnuLCdata", "mnuLCdat"})
    for (int n = 1; n <= tokens::kFamilySize; ++n)
      if (auto* a = parent()->findChild<QAction*>(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(n - 1)))
        a->setText(tokens::ConstantCaption(Family::LocalConstant, n, r ? r->LocalConstants[n] : QString()));
}

// Reads the session model's global constants, which exist with or without a current job, so unlike
// the local refresh there is no empty fallback.
void VariablesMenu::RefreshGlobalConstantCaptions() {
  const jobfile::Constants& g = session_.model.Globals.GlobalConstants;
  for (const char* name : {"mnuGlobalsConstantsGC", "mnuGCdata", "mnuGCdat"})
    for (int n = 1; n <= tokens::kFamilySize; ++n)
      if (auto* a = parent()->findChild<QAction*>(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(n - 1)))
        a->setText(tokens::ConstantCaption(Family::GlobalConstant, n, g[n]));
}

// Captions are refreshed before the menu opens, so it shows current constant values. target_ is
// stored before the popup, so the item chosen inserts into this edit. A null target leaves target_
// null, and insertToken then does nothing.
void VariablesMenu::popup(QMenu* menu, QLineEdit* target, const QPoint& pos) {
  RefreshGlobalConstantCaptions();
  RefreshLocalConstantCaptions();
  target_ = target;
  if (target) target->setFocus(Qt::OtherFocusReason);
  menu->popup(pos);
}

// Opens the menu at the button's bottom-left corner, mapped to screen coordinates.
void VariablesMenu::popupBelow(QMenu* menu, QLineEdit* target, const QWidget* button) {
  popup(menu, target, button->mapToGlobal(QPoint(0, button->height())));
}

// QLineEdit::insert puts the token at the cursor, replacing any selection. With no target, or a
// disabled one, the click is dropped.
void VariablesMenu::insertToken(const QString& token) {
  if (target_ && target_->isEnabled()) target_->insert(token);
}

}  // namespace mvnz::manager::ui
