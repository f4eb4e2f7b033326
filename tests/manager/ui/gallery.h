/*
 * Lists named entries, each holding a function that opens one window or dialog of a started
 * manager::ui::Manager. Gallery builds them once into a static vector. Non-modal entries show
 * their widget and return it. Modal ones run exec until closed and return nullptr. The helpers in
 * gallery prepare the cases: page switches the main window's stacked widget, editor opens the
 * script editor at an icon size, builtin and module open command property dialogs, and run
 * constructs and executes any dialog type. GalleryConfiguration gives a configuration text whose
 * scan directory comes from its argument.
 */
#pragma once
// Every window and dialog of the manager, each opened on a started manager the way
// its command opens it: the layout test walks them and scripts/screenshots.sh (through
// mvnz-dialogshow) takes their pictures.
#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <functional>
#include <string>
#include <vector>

#include "library/catalogue.h"
#include "library/version.h"
#include "manager/identity.h"
#include "manager/rtftext.h"
#include "manager/ui/constantsdialog.h"
#include "manager/ui/manager.h"
#include "manager/ui/namingdialog.h"
#include "manager/ui/noticeboxes.h"
#include "manager/ui/organizedialog.h"
#include "manager/ui/regexpdialogs.h"
#include "manager/ui/splash.h"
#include "manager/ui/triggerpickers.h"
#include "manager/ui/webupdatedialog.h"

namespace mvnz::test {

// A sample configuration with two RoziRoruners, for the gallery's manager.
inline QByteArray GalleryConfiguration(const QString& hot) {
  // Every line ends in CRLF, and %1 becomes the Invoices section's ScanDirectory; for example, hot
  // "/tmp/in" gives "ScanDirectory=/tmp/in". Each Command value joins a command name and its data
  // with ]~[, as in Reschedule with data D,1.
  const QString text =
      QStringLiteral(
          "[CONFIGURATION]\r\nRoziRoruTitle=Mervane Zuri\r\nEnableLogging=1\r\n\r\n"
          "[Invoices]\r\nTrigger=FILE\r\nDescription=incoming invoices\r\nScanDirectory=%1\r\n"
          "InputFilter=\\.pdf$\r\nInterval=30\r\nCommand=Comment]~[file each invoice under its "
          "year\r\n"
          "Command=Reschedule]~[D,1\r\nCommand=LoadConfig]~[/etc/mervanezuri/night.ini\r\n"
          "Constant=<SCANPATH>/archive\r\nEnabled=1\r\n\r\n"
          "[Nightly]\r\nTrigger=TIME\r\nDescription=nightly "
          "clean-up\r\nInterval=23:30\r\nEnabled=1\r\n")
          .arg(hot);
  return text.toUtf8();
}

// name identifies the entry; for example, "main", "script-large" or "module-AssignValue-2rows".
struct GalleryWindow {
  std::string name;
  // Opens the window: returns it when it is shown without blocking; a modal dialog
  // runs (exec) until it is closed and nullptr is returned.
  std::function<QWidget*(manager::ui::Manager&)> open;
};

namespace gallery {

// Builds a CommandEntry with the given name and fills Data from slot 1 onwards, in order; for
// example, command("Reschedule", {"D,1"}) sets Data[1] to "D,1" and leaves slot 0 unset.
inline jobfile::CommandEntry command(const char* name, std::initializer_list<const char*> data) {
  jobfile::CommandEntry c;
  c.Name = QString::fromLatin1(name);
  int k = 1;
  for (const char* d : data) c.Data[k++] = QString::fromUtf8(d);
  return c;
}

// Runs the builtin dialog's editor on the session for a prepared command, then returns nullptr,
// which GalleryWindow reads as a dialog that has already run.
inline QWidget* builtin(manager::ui::Manager& m, manager::BuiltinDialog which,
                        const jobfile::CommandEntry& c) {
  m.builtinDialogs().edit(which, m.session(), c);
  return nullptr;
}

// Switches the stacked widget named "pages" to the child with the given object name, then shows
// the main window without blocking and returns it.
inline QWidget* page(manager::ui::Manager& m, const char* name) {
  auto* pages = m.window().findChild<QStackedWidget*>(QStringLiteral("pages"));
  pages->setCurrentWidget(pages->findChild<QWidget*>(QLatin1String(name)));
  m.window().show();
  return &m.window();
}

// The size argument is the object name of the editor's icon-size action, "small" or "large";
// triggering it sets the layout that gets pictured.
inline QWidget* editor(manager::ui::Manager& m, const char* size) {
  m.openScriptEditor(true);
  m.scriptEditor().findChild<QAction*>(QLatin1String(size))->trigger();
  return &m.scriptEditor();
}

// The property dialog of a plug-in's module, on a command of it (with the parameters
// given) added to the current RoziRoruner's script for the while.
inline QWidget* module(manager::ui::Manager& m, const QString& name,
                       std::initializer_list<const char*> data = {}) {
  // With no current RoziRoruner there is no script to add to, so nothing opens.
  jobfile::RoziRoruner* r = m.session().current();
  if (!r) return nullptr;
  // The new command is appended with the given data, and only then renamed to the module's name.
  r->Commands << command("", data);
  r->Commands.last().Name = name;
  // The size after appending is the new command's position counting from one; for example, a
  // script of 3 commands gets the command at 4.
  m.ShowCommandProperties(QString::number(r->Commands.size()), name);
  // The temporary command is removed only from the RoziRoruner that is still current, so its
  // script is left as it was before the dialog opened.
  if (r == m.session().current()) r->Commands.removeLast();
  return nullptr;
}

// Constructs D from the forwarded arguments, blocks in exec until the dialog is closed, and
// returns nullptr as the modal-dialog result.
template <typename D, typename... A>
QWidget* run(A&&... args) {
  D dialog(std::forward<A>(args)...);
  dialog.exec();
  return nullptr;
}

}  // namespace gallery

// The function-local static is built by the lambda on the first call only. Every later call
// returns the same vector, and the plug-in catalogue is read only once.
inline const std::vector<GalleryWindow>& Gallery() {
  using namespace manager;
  using namespace manager::ui;
  static const std::vector<GalleryWindow> all = [] {
    std::vector<GalleryWindow> windows = {
        {"main", [](Manager& m) { return gallery::page(m, "asxRoziRoruners"); }},
        {"globals", [](Manager& m) { return gallery::page(m, "asxPreferences"); }},
        {"script-small", [](Manager& m) { return gallery::editor(m, "small"); }},
        {"script-large", [](Manager& m) { return gallery::editor(m, "large"); }},
        {"erroraction",
         [](Manager& m) {
           // The nine values fill ErrorAction's Data[1] to Data[9] in this order.
           return gallery::builtin(
               m, BuiltinDialog::ErrorAction,
               gallery::command("ErrorAction", {"False", "", "False", "True", "/srv/failed/<LC1>",
                                                "False", "1", "0", "False"}));
         }},
        {"reschedule",
         [](Manager& m) {
           return gallery::builtin(m, BuiltinDialog::Reschedule,
                                   gallery::command("Reschedule", {"D,1"}));
         }},
        {"loadconfig",
         [](Manager& m) {
           return gallery::builtin(m, BuiltinDialog::LoadConfig,
                                   gallery::command("LoadConfig", {"/etc/mervanezuri/night.ini"}));
         }},
        {"comment",
         [](Manager& m) {
           return gallery::builtin(m, BuiltinDialog::Comment,
                                   gallery::command("Comment", {"file each invoice"}));
         }},
        {"add",
         [](Manager& m) -> QWidget* {
           AddRoziRorunerDialog(m.session(), m.window().findChild<QComboBox*>("cmbRoziRorunerList"),
                                &m.window());
           return nullptr;
         }},
        {"rename",
         [](Manager& m) -> QWidget* {
           RenameRoziRorunerDialog(
               m.session(), m.window().findChild<QComboBox*>("cmbRoziRorunerList"), &m.window());
           return nullptr;
         }},
        {"locals",
         [](Manager& m) -> QWidget* {
           ShowLocalConstants(m.session(), &m.window());
           return nullptr;
         }},
        {"globalconstants",
         [](Manager& m) -> QWidget* {
           ShowGlobalConstants(m.session(), &m.window());
           return nullptr;
         }},
        {"interval",
         [](Manager& m) {
           return gallery::run<IntervalPicker>(QStringLiteral("30"), &m.window());
         }},
        {"rundays",
         [](Manager& m) {
           return gallery::run<RunDaysPicker>(QStringLiteral("1111100"), &m.window());
         }},
        {"scheduler",
         [](Manager& m) -> QWidget* {
           // A fixed selected date is set before exec, so the picture does not depend on the day
           // it is taken.
           CalendarPicker picker(CalendarMode::DateTime, &m.window());
           picker.calendar()->setSelectedDate(QDate(2026, 12, 8));
           picker.exec();
           return nullptr;
         }},
        {"date",
         [](Manager& m) { return gallery::run<CalendarPicker>(CalendarMode::Date, &m.window()); }},
        {"time",
         [](Manager& m) { return gallery::run<CalendarPicker>(CalendarMode::Time, &m.window()); }},
        {"webupdate",
         [](Manager& m) {
           // The main window's AUTOCHECK action is passed in, so the dialog works on the same
           // checkable action as the Update menu.
           return gallery::run<WebUpdateDialog>(
               m.session(), m.window().action(QStringLiteral("AUTOCHECK")), VersionText(),
               QStringLiteral("1.1"), QStringLiteral("http://127.0.0.1:9/download"), &m.window());
         }},
        {"about",
         [](Manager& m) {
           return gallery::run<AboutBox>(m.session().VersionText, versionRevision(), &m.window());
         }},
        // The credits the program ships (the test programs have none beside them).
        {"credits",
         [](Manager& m) {
           return gallery::run<CreditsBox>(QStringLiteral(MVNZ_BIN_DIR "/credits/credits.rtf"),
                                           &m.window());
         }},
        {"organize",
         [](Manager& m) -> QWidget* {
           ShowOrganizeDialog(m.session(), {}, &m.window());
           return nullptr;
         }},
        {"regexp",
         [](Manager& m) -> QWidget* {
           EditRegExpList(FilterList::Input, m.window().findChild<QLineEdit*>("txtFilter"),
                          &m.window());
           return nullptr;
         }},
        {"regexp-tester",
         [](Manager& m) -> QWidget* {
           ShowRegExpTester(&m.window());
           return nullptr;
         }},
        {"splash",
         [](Manager& m) -> QWidget* {
           // The splash is created with new and parented to the main window, so Qt deletes it
           // along with the window. Since it is shown without blocking, it is returned rather than
           // nullptr.
           auto* splash = new StartupWindow(
               SplashVersionLabel(m.session().VersionText, versionRevision()), &m.window());
           splash->status(QStringLiteral("Loading Plugins....."));
           splash->show();
           return splash;
         }},
    };
    // Each plug-in module's property dialog: "module-Relocate" ... (the modules
    // without parameters have none).
    for (const catalogue::Command& c : catalogue::PluginCommands()) {
      // A module without parameters has no property dialog to picture, so it gets no entry.
      if (c.params.empty()) continue;
      const QString module = QString::fromLatin1(c.name);
      // module is captured by value, so each lambda keeps its own name after the loop moves on.
      windows.push_back({std::string("module-") + c.name,
                         [module](Manager& m) { return gallery::module(m, module); }});
    }
    // AssignValue's dialog grows with the operand rows its function shows.
    windows.push_back({"module-AssignValue-2rows", [](Manager& m) {
                         return gallery::module(m, "AssignValue", {"Local", "2", "Add", "<LV1>", "1"});
                       }});
    windows.push_back({"module-AssignValue-3rows", [](Manager& m) {
                         return gallery::module(m, "AssignValue",
                                                {"Global", "3", "SubString", "1", "4", "<FileName>"});
                       }});
    return windows;
  }();
  return all;
}

}  // namespace mvnz::test
