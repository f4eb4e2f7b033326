/*
 * Manager builds the main window and binds its menu, toolbar and side-bar command keys to handlers
 * that act on the shared Session. It owns the window, the file choosers, the command dialogs, the
 * script editor (created on first use) and the box that lists passed-over load lines. Every save
 * first goes through commitOpenEdits, which asks the script editor (if one exists) and then the
 * window to take pending edits; a refusal from either cancels the save. Load results arrive
 * through Session::loaded. Exit always goes through ExitManager, where BeginExit may refuse.
 */
#include "manager/ui/manager.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QToolButton>
#include <QUrl>

#include "manager/filecommands.h"
#include "manager/properties.h"
#include "manager/services.h"
#include "manager/startup.h"
#include "manager/ui/commanddialogs.h"
#include "manager/ui/constantsdialog.h"
#include "manager/ui/globals_page.h"
#include "manager/ui/loadreport.h"
#include "manager/ui/namingdialog.h"
#include "manager/ui/roziroruner_page.h"
#include "manager/ui/triggermenus.h"
#include "manager/ui/webupdatedialog.h"

namespace mvnz::manager::ui {

// choosers_ and builtins_ are given window_.get(), and members initialise in declaration order, so
// window_ must be declared before them. builtins_ reaches choosers_ only when a config file is
// asked for, through the captured this.
Manager::Manager(Session& session)
    : session_(session),
      window_(std::make_unique<MainWindow>(session)),
      choosers_(window_.get()),
      builtins_(std::make_unique<CommandDialogs>(
          window_.get(), [this] { return choosers_.SelectConfigFile(); }, &window_->variables(),
          &images_)) {
  wireFileMenu();
  wireFrame();
  wireTools();
  // Closing the window takes the same path as Quit, so BeginExit can keep the program open.
  window_->setCloseHandler([this] { ExitManager(); });
  // A load's own failure box is its command's; the lines it passed over are said here.
  QObject::connect(&session_, &Session::loaded, window_.get(), [this] {
    // While the window is hidden, a finished load shows nothing here.
    if (window_->isVisible()) showPassedOver(session_.lastLoad());
  });
  // Ties the web update to the session and to the AUTOCHECK action, so its checked state can steer
  // automatic checks.
  ConnectWebUpdate(webUpdate_, session_, window_->action(QStringLiteral("AUTOCHECK")), window_.get());
}

Manager::~Manager() = default;

void Manager::wireFileMenu() {
  MainWindow& w = *window_;
  // Menu and toolbar keys share one handler; the TB_ keys are the toolbar's.
  w.setCommand(QStringLiteral("OPEN"), [this] { FileOpen(session_, choosers_); });
  w.setCommand(QStringLiteral("TB_OPEN"), [this] { FileOpen(session_, choosers_); });
  w.setCommand(QStringLiteral("OPENDEFAULT"), [this] { OpenDefault(session_); });
  // A save first takes the edits still open; a refused value stops it.
  const auto judged = [this](std::function<void()> save) {
    // The wrapper keeps its own moved copy of the save and runs it only when commitOpenEdits
    // returns true.
    return [this, save = std::move(save)] {
      if (commitOpenEdits()) save();
    };
  };
  // Built once and shared by the menu and toolbar keys, so both paths run the same check.
  const auto write = judged([this] { WriteConfigFile(session_, false); });
  const auto toDefault = judged([this] { Save2Default(session_); });
  w.setCommand(QStringLiteral("SAVE"), write);
  w.setCommand(QStringLiteral("TB_SAVE"), write);
  w.setCommand(QStringLiteral("SAVEAS"), judged([this] { SaveAs(session_, choosers_); }));
  w.setCommand(QStringLiteral("SAVE2DEFAULT"), toDefault);
  w.setCommand(QStringLiteral("TB_SAVE2DEFAULT"), toDefault);
  // Reload does not go through judged, so edits still open are not committed first.
  w.setCommand(QStringLiteral("TB_RELOAD"), [this] { LoadConfigurationReported(session_); });
  w.setCommand(QStringLiteral("QUIT"), [this] { ExitManager(); });
}

void Manager::wireFrame() {
  MainWindow& w = *window_;
  RoziRorunerPage& page = w.roziRoruners();
  // A null key skips that side, so one handler can serve a menu, the side bar or both.
  const auto both = [&w](const char* menuKey, const char* sideKey, std::function<void()> fn) {
    if (menuKey) w.setCommand(QLatin1String(menuKey), fn);
    if (sideKey) w.setSideBarCommand(QLatin1String(sideKey), fn);
  };
  both("STARTDAEMON", "DAEMON", [this] { StartDaemon(session_.ProgramFolder); });
  w.setCommand(QStringLiteral("TB_DAEMON"), [this] { StartDaemon(session_.ProgramFolder); });
  both("STARTINSTALLER", "SERVICE", [this] { startServiceInstaller(); });
  // The globals page's installer button shares the handler that minimises the window first.
  w.globals().onServiceInstaller = [this] { startServiceInstaller(); };
  both("DELETEALL", "CLEAR", [&page] { page.DeleteAllRoziRoruners(); });
  // The help file's path becomes a file URL so the browser service can open it.
  both("HELP", "HELP", [this] { OpenInBrowser(QUrl::fromLocalFile(session_.HelpFile).toString()); });
  w.setSideBarCommand(QStringLiteral("WEB"), [] { OpenInBrowser(QStringLiteral("https://orvendel.example/")); });
  w.setCommand(QStringLiteral("UPDATENOW"), [this] { startWebUpdate(true); });
  w.setCommand(QStringLiteral("AUTOCHECK"), [this] {
    // Stores the action's checked state in the preferences each time it is toggled.
    session_.prefs.AutoCheckUpdates = window_->action(QStringLiteral("AUTOCHECK"))->isChecked();
  });
  w.setSideBarCommand(QStringLiteral("LOCALS"), [this] { ShowLocalConstants(session_, window_.get()); });
  w.setSideBarCommand(QStringLiteral("GLOBALS"), [this] { ShowGlobalConstants(session_, window_.get()); });
  page.onLocalConstants = [this] { ShowLocalConstants(session_, window_.get()); };
  w.globals().onGlobalConstants = [this] { ShowGlobalConstants(session_, window_.get()); };
  // The side bar and the page open the editor with its list; the toolbar opens it without.
  w.setSideBarCommand(QStringLiteral("SCRIPT"), [this] { openScriptEditor(true); });
  w.setCommand(QStringLiteral("TB_SCRIPT"), [this] { openScriptEditor(false); });
  page.onCommandScript = [this] { openScriptEditor(true); };
  page.onAdd = [this] { AddRoziRorunerDialog(session_, window_->roziRorunerList(), window_.get()); };
  page.onRename = [this] { RenameRoziRorunerDialog(session_, window_->roziRorunerList(), window_.get()); };
  QWidget* p = w.roziRorunerPage();
  // The interval box is found by object name, so renaming txtInterval on the page breaks this
  // lookup.
  auto* triggers = new TriggerMenus(session_, window_.get(), p->findChild<QLineEdit*>(QStringLiteral("txtInterval")),
                                    &w.variables());
  // Pops the trigger menu just below the button's bottom-left corner: point (0, height) mapped to
  // screen coordinates.
  page.onTrigger = [triggers, at = p->findChild<QToolButton*>(QStringLiteral("picTrigger"))] {
    triggers->popupTrigger(at->mapToGlobal(QPoint(0, at->height())));
  };
}

void Manager::startServiceInstaller() {
  // The window is minimised before the installer starts.
  window_->showMinimized();
  StartServiceInstaller(session_.ProgramFolder);
}

ScriptEditor& Manager::scriptEditor() {
  // Created on the first call; later calls return the same editor.
  if (!editor_) editor_ = std::make_unique<ScriptEditor>(*this);
  return *editor_;
}

void Manager::openScriptEditor(bool withLeft) {
  // Returns before any editor is created when there is no current record.
  if (!session_.current()) return;  // no RoziRoruner: nothing to edit
  ScriptEditor& e = scriptEditor();
  // The list is refilled and the tree rebuilt before the extent is set, so each opening shows the
  // session's present state.
  e.refillRoziRorunerList();
  e.BuildScriptTree();
  e.applyListExtent(withLeft);
  // Application-modal: the other windows take no input while it is open.
  e.setWindowModality(Qt::ApplicationModal);
  e.show();
  e.raise();
  e.activateWindow();
}

bool Manager::commitOpenEdits() {
  // A null editor_ is skipped, so committing never creates the editor.
  if (editor_ && !editor_->commitOpenEdit()) return false;
  return window_->checkEditedField();
}

bool Manager::ShowCommandProperties(const QString& lineText, const QString& commandName) {
  return manager::ShowCommandProperties(session_, lineText, commandName, *builtins_);
}

// interactive is true only from UPDATENOW.
void Manager::startWebUpdate(bool interactive) { webUpdate_.start(interactive, LoadUpdateServer()); }

void Manager::reportLoad() {
  const LoadReport& report = session_.lastLoad();
  // An unreadable file gets the error box; any other status gets the passed-over list.
  if (report.status == jobfile::ReadStatus::Unreadable)
    ShowLoadError(report);
  else
    showPassedOver(report);
}

void Manager::showPassedOver(const LoadReport& report) {
  // The previous box is closed first, so at most one is open; an empty list then shows nothing.
  if (loadReport_) loadReport_->close();
  if (report.passedOver.isEmpty()) return;
  auto* box = new LoadReportBox(report, window_.get());
  // The box deletes itself once closed.
  box->setAttribute(Qt::WA_DeleteOnClose);
  loadReport_ = box;
  // open() shows the box window-modal and returns at once.
  box->open();
}

void Manager::raiseWindow() {
  // A minimised window is restored first; raising alone would leave it minimised.
  if (window_->isMinimized()) window_->showNormal();
  window_->raise();
  window_->activateWindow();
}

void Manager::ExitManager() {
  // A refusal from BeginExit leaves every window open.
  if (!BeginExit(session_)) return;
  // Every top-level widget is closed before the event loop is told to quit.
  for (QWidget* w : QApplication::topLevelWidgets()) w->close();
  QCoreApplication::quit();
}

}  // namespace mvnz::manager::ui
