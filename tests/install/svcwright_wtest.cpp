// The service installer: its window offscreen, the one argument each operation
// passes to a fake mvnd, and what the daemon's exit status is reported as.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "installsupport.h"
#include "library/exitstatus.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "svcwright/frmmain.h"
#include "svcwright/installer.h"
#include "testenv.h"

using namespace mvnz;
using namespace mvnz::svcwright;
using namespace mvnz::install::test;
using prompts::Answer;

namespace {

const QString kSep = "]~[";

// Builds the single argument an install must pass: the fields joined by "]~[", with the
// configuration file MVNZuri.ini in the Windows folder. InstallLine("LocalSystem", "Manual") ends
// "LogonAccount=LocalSystem]~[StartupMode=Manual"; an empty mode ends in "StartupMode=".
QString InstallLine(const QString& account, const QString& mode) {
  return "-install]~[Configuration=" + paths::join(paths::windowsDir(), "MVNZuri.ini") +
         "]~[ServiceName=MVNDZuri]~[DisplayName=Mervane Zuri Daemon]~[LogonAccount=" + account +
         "]~[StartupMode=" + mode;
}

// The removal carries no Configuration field and always names LocalSystem and Manual, whatever the
// window's boxes hold.
const QString kUninstallLine =
    "-uninstall]~[ServiceName=MVNDZuri]~[DisplayName=Mervane Zuri Daemon]~[LogonAccount="
    "LocalSystem]~[StartupMode=Manual";

// Members are built in declaration order, so the scripted prompts are in place before the window
// exists, and folder is set before the fake and the window use it. Destruction runs in reverse, so
// the window goes before the prompt service is restored.
struct Rig {
  explicit Rig(int status = kExitOk, bool held = false)
      : folder(ProgramFolder("svc")), mvnd(folder, "mvnd", status, held), window(folder) {
    window.show();
  }
  // Other is clicked first because it enables the three boxes; setText then fills them without key
  // or focus events, so no password check fires.
  void FillOther(const QString& user, const QString& pw, const QString& pw2) {
    window.optOther->click();
    window.txtUsername->setText(user);
    window.txtPassword->setText(pw);
    window.txtPassword2->setText(pw2);
  }
  PromptsScope scope;
  QString folder;
  FakeProgram mvnd;
  frmMain window;
};

}  // namespace

// Checks each control by its object name against a table of caption and enabled state. Install
// starts disabled because no start mode is selected.
TEST(SvcwrightWindow, InitialState) {
  Rig r;
  EXPECT_EQ(r.window.objectName(), "frmMain");
  EXPECT_EQ(r.window.windowTitle(), "Install Mervane Zuri Daemon Service - Version 1.0.0");
  const struct {
    const char* name;
    QString text;
    bool enabled;
  } controls[] = {
      {"Frame1", "Mervane Daemon Service Installation", true},
      {"fraLogon", "Logon Configuration", true},
      {"optLocalSystem", "LocalSystem", true},
      {"optOther", "Other (domain\\account)", true},
      {"txtUsername", "", false},
      {"txtPassword", "", false},
      {"txtPassword2", "", false},
      {"cmdInstall", "&Install Service", false},
      {"cmdUninstall", "&Uninstall Service", true},
      {"cmdExit", "E&xit", true},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    QWidget* w = r.window.findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->isEnabled(), c.enabled);
    // Only the cast that matches the widget's kind compares the text; a radio button counts as a
    // QAbstractButton, so its caption is checked.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) { EXPECT_EQ(b->text(), c.text); }
    if (auto* g = qobject_cast<QGroupBox*>(w)) { EXPECT_EQ(g->title(), c.text); }
    if (auto* e = qobject_cast<QLineEdit*>(w)) { EXPECT_EQ(e->text(), c.text); }
  }
  EXPECT_TRUE(r.window.optLocalSystem->isChecked());
  EXPECT_EQ(r.window.txtUsername->toolTip(), "syntax: DOMAIN\\ACCOUNT");
  EXPECT_EQ(r.window.txtPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(r.window.txtPassword2->echoMode(), QLineEdit::Password);
  QStringList modes;
  for (int i = 0; i < r.window.cmbStartupMode->count(); ++i)
    modes << r.window.cmbStartupMode->itemText(i);
  EXPECT_EQ(modes, (QStringList{"Manual", "Automatic", "Disabled"}));
  // An index of -1 means no start mode is chosen, which is what keeps Install disabled.
  EXPECT_EQ(r.window.cmbStartupMode->currentIndex(), -1);
}

TEST(SvcwrightWindow, ControlEvents) {
  Rig r;
  QApplication::setActiveWindow(&r.window);
  // Focus checks below need the window to be active; without this, hasFocus would stay false.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&r.window));
  // Install is enabled exactly while a start mode is selected.
  r.window.cmbStartupMode->setCurrentIndex(1);
  EXPECT_TRUE(r.window.cmdInstall->isEnabled());
  r.window.cmbStartupMode->setCurrentIndex(-1);
  EXPECT_FALSE(r.window.cmdInstall->isEnabled());

  r.window.optOther->click();
  for (QLineEdit* e : {r.window.txtUsername, r.window.txtPassword, r.window.txtPassword2})
    EXPECT_TRUE(e->isEnabled()) << e->objectName().toStdString();
  // Clicking Other moves the focus into the user name box.
  EXPECT_TRUE(r.window.txtUsername->hasFocus());
  r.window.txtUsername->setText("DOM\\bob");
  r.window.optLocalSystem->click();
  for (QLineEdit* e : {r.window.txtUsername, r.window.txtPassword, r.window.txtPassword2})
    EXPECT_FALSE(e->isEnabled()) << e->objectName().toStdString();
  // Going back to LocalSystem disables the boxes but leaves their text in place.
  EXPECT_EQ(r.window.txtUsername->text(), "DOM\\bob");  // kept

  // Each box selects its whole text when it gets the focus.
  r.window.optOther->click();
  r.window.txtPassword->setText("secret");
  r.window.txtPassword->setFocus(Qt::TabFocusReason);
  // The selection may follow the focus change only once events have run, so the check is polled.
  QTRY_VERIFY(r.window.txtPassword->hasSelectedText());
  EXPECT_EQ(r.window.txtPassword->selectedText(), "secret");
  // None of these control changes may show a box.
  EXPECT_TRUE(r.scope.prompts->entries.isEmpty());

  r.window.cmdExit->click();
  EXPECT_FALSE(r.window.isVisible());
}

// Sends a focus-out straight to the confirmation box with each reason. Only a mismatch left by Tab
// complains; equal passwords, empty boxes left by the mouse, and a mismatch left because the
// window lost the focus do not. A complaint clears both password boxes.
TEST(SvcwrightWindow, ConfirmationLeftWithAnotherPassword) {
  const struct {
    QString pw, pw2;
    Qt::FocusReason reason;
    bool complains;
  } cases[] = {
      {"a", "b", Qt::TabFocusReason, true},
      {"a", "a", Qt::TabFocusReason, false},
      {"", "", Qt::MouseFocusReason, false},
      {"a", "b", Qt::ActiveWindowFocusReason, false},  // the window lost the focus
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pw.toStdString() + "/" + c.pw2.toStdString());
    Rig r;
    r.FillOther("bob", c.pw, c.pw2);
    QFocusEvent out(QEvent::FocusOut, c.reason);
    // sendEvent delivers the event at once, so the prompts can be checked right after without the
    // focus really moving.
    QApplication::sendEvent(r.window.txtPassword2, &out);
    // ASSERT rather than EXPECT, so entries[0] below is only read when a box was shown.
    ASSERT_EQ(r.scope.prompts->entries.size(), c.complains ? 1 : 0);
    if (!c.complains) {
      EXPECT_EQ(r.window.txtPassword2->text(), c.pw2);
      continue;
    }
    const auto& e = r.scope.prompts->entries[0];
    EXPECT_EQ(e.text, "Passwords don't match!");
    EXPECT_EQ(e.title, "Error");
    EXPECT_EQ(e.icon, prompts::Icon::Exclamation);
    EXPECT_TRUE(r.window.txtPassword->text().isEmpty());
    EXPECT_TRUE(r.window.txtPassword2->text().isEmpty());
  }
}

// Each case shows exactly one box and never runs the fake. Values that fail the checks give
// "Missing Values" or "Invalid Value"; values that pass reach the "Attention" question, which the
// script answers No.
TEST(SvcwrightWindow, InstallChecksTheValuesFirst) {
  const struct {
    const char* what;
    int mode;
    bool other;
    QString user, pw, pw2;
    QString box;  // the first box's title
  } cases[] = {
      {"no mode", -1, false, "", "", "", "Missing Values"},
      {"local system", 0, false, "", "", "", "Attention"},
      {"account", 2, true, "DOM\\bob", "pw", "pw", "Attention"},
      {"no user", 0, true, "", "pw", "pw", "Missing Values"},
      {"no password", 0, true, "bob", "", "", "Missing Values"},
      {"no confirmation", 0, true, "bob", "pw", "", "Missing Values"},
      {"passwords differ", 0, true, "bob", "pw", "px", "Missing Values"},
      {"separator in user", 0, true, "bob]~[LogonAccount=root", "pw", "pw", "Invalid Value"},
      {"control character in user", 0, true, "bob\nUser=root", "pw", "pw", "Invalid Value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    if (c.other) r.FillOther(c.user, c.pw, c.pw2);
    r.window.cmbStartupMode->setCurrentIndex(c.mode);
    r.scope.prompts->script = {Answer::No};  // stop at the Attention question
    // The click handler is called directly, so it runs even when the Install button itself is
    // disabled, as in the "no mode" case.
    r.window.cmdInstall_Click();
    ASSERT_FALSE(r.scope.prompts->entries.isEmpty());
    EXPECT_EQ(r.scope.prompts->entries[0].title, c.box);
    EXPECT_EQ(r.scope.prompts->entries.size(), 1);
    EXPECT_FALSE(r.mvnd.Ran());
  }
}

// Exactly one argument, whatever the boxes hold; no password ever.
TEST(SvcwrightWindow, ArgumentPassedToTheDaemon) {
  // With an empty script every question is answered Yes, so each click runs the fake daemon. The
  // expected list holds one element: the whole command is a single argument, even with blanks and
  // "=" in the account, and the password appears nowhere.
  const struct {
    const char* what;
    std::function<void(Rig&)> set;
    bool uninstall;
    QString line;
  } cases[] = {
      {"local system",
       [](Rig& r) { r.window.cmbStartupMode->setCurrentIndex(1); }, false,
       InstallLine("LocalSystem", "Automatic")},
      {"named account",
       [](Rig& r) {
         r.FillOther("DOM\\bob=1", "p w=x", "p w=x");
         r.window.cmbStartupMode->setCurrentIndex(2);
       },
       false, InstallLine("DOM\\bob=1", "Disabled")},
      {"local system after a typed password",
       [](Rig& r) {
         r.FillOther("bob", "secret", "secret");
         r.window.optLocalSystem->click();
         r.window.cmbStartupMode->setCurrentIndex(0);
       },
       false, InstallLine("LocalSystem", "Manual")},
      {"uninstall ignores the boxes",
       [](Rig& r) {
         r.FillOther("bob", "secret", "secret");
         r.window.cmbStartupMode->setCurrentIndex(1);
       },
       true, kUninstallLine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    c.set(r);
    if (c.uninstall)
      r.window.cmdUninstall_Click();
    else
      r.window.cmdInstall_Click();
    // The fake writes one line per argument, so any second argument would show up as a second list
    // entry and fail this comparison.
    EXPECT_EQ(r.mvnd.Args(), QStringList{c.line});
    EXPECT_FALSE(r.mvnd.Args().join(' ').contains("secret"));
    EXPECT_FALSE(r.mvnd.Args().join(' ').contains("p w"));
  }
}

// The install asks one "Attention" question; the removal asks "Remove Mervane Service" and then
// "Attention". A No at any point ends the click before the fake runs, and the recorded titles show
// how far it got.
TEST(SvcwrightWindow, QuestionsAnsweredNoStopBeforeTheDaemon) {
  const struct {
    bool uninstall;
    QList<Answer> answers;
    QStringList titles;
  } cases[] = {
      {false, {Answer::No}, {"Attention"}},
      {true, {Answer::No}, {"Remove Mervane Service"}},
      {true, {Answer::Yes, Answer::No}, {"Remove Mervane Service", "Attention"}},
  };
  for (const auto& c : cases) {
    Rig r;
    r.window.cmbStartupMode->setCurrentIndex(0);
    for (Answer a : c.answers) r.scope.prompts->script.append(a);
    c.uninstall ? r.window.cmdUninstall_Click() : r.window.cmdInstall_Click();
    EXPECT_EQ(r.scope.prompts->Titles(), c.titles);
    EXPECT_FALSE(r.mvnd.Ran());
  }
  // With no script both removal questions are answered Yes, so three boxes appear: the two
  // questions and then the result.
  Rig r;
  r.window.cmdUninstall_Click();
  ASSERT_EQ(r.scope.prompts->entries.size(), 3);
  EXPECT_EQ(r.scope.prompts->entries[0].text,
            "Are you sure you want to remove the selected service?");
  EXPECT_EQ(r.scope.prompts->entries[1].text,
            "Make sure no Daemons are currently running!\r\n\r\nContinue?");
  EXPECT_EQ(r.scope.prompts->entries[1].buttons, prompts::Buttons::YesNo);
}

// The daemon's exit status decides the report; its own words come after.
TEST(SvcwrightWindow, ReportsTheDaemonsResult) {
  const struct {
    bool uninstall;
    int status;
    Result result;
    QString text;
    prompts::Icon icon;
  } cases[] = {
      {false, kExitOk, Result::Installed, "The Mervane Zuri Daemon service has been installed.",
       prompts::Icon::Information},
      {false, kExitAlreadyInstalled, Result::AlreadyInstalled,
       "The Mervane Zuri Daemon service is already installed.", prompts::Icon::Exclamation},
      {false, kExitRefused, Result::Refused,
       "The daemon refused to install the service (status 2).\r\n\r\nfake mvnd says why",
       prompts::Icon::Exclamation},
      {false, kExitServiceFailed, Result::Failed, "The service could not be installed",
       prompts::Icon::Exclamation},
      {true, kExitOk, Result::Removed, "The Mervane Zuri Daemon service has been removed.",
       prompts::Icon::Information},
      {true, kExitNotInstalled, Result::NotInstalled,
       "The Mervane Zuri Daemon service is not installed.", prompts::Icon::Exclamation},
      {true, kExitRefused, Result::Refused, "The daemon refused to remove the service (status 2).",
       prompts::Icon::Exclamation},
      {true, kExitServiceFailed, Result::Failed, "with status 4).\r\n\r\nfake mvnd says why",
       prompts::Icon::Exclamation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // The fake daemon exits with this case's status on every run.
    Rig r(c.status);
    const Report report = c.uninstall ? RunUninstall(r.folder)
                                      : RunInstall(r.folder, Logon{}, QStringLiteral("Manual"));
    EXPECT_EQ(report.result, c.result);
    EXPECT_EQ(report.exitStatus, c.status);
    // ExitStatusOf gives back the daemon's own status for every result in this table.
    EXPECT_EQ(ExitStatusOf(report), c.status);
    EXPECT_TRUE(report.text.contains(c.text)) << report.text.toStdString();

    // A start mode is needed, or the window's install would stop at "Missing Values" instead of
    // running the daemon.
    r.window.cmbStartupMode->setCurrentIndex(0);
    c.uninstall ? r.window.cmdUninstall_Click() : r.window.cmdInstall_Click();
    const auto& last = r.scope.prompts->entries.last();
    EXPECT_EQ(last.text, report.text);
    EXPECT_EQ(last.title, c.uninstall ? "Remove Mervane Service" : "Install Service");
    EXPECT_EQ(last.icon, c.icon);
    // The window is enabled again once the daemon's run is over.
    EXPECT_TRUE(r.window.isEnabled());
  }
}

TEST(SvcwrightWindow, InstallRefusedWhileADaemonRuns) {
  Rig r;
  // Holding the configuration lock stands for a running daemon, so the install refuses before it
  // starts the fake.
  process::ConfigurationLock daemon;
  ASSERT_TRUE(daemon.lock(paths::configFile()));
  r.window.cmbStartupMode->setCurrentIndex(0);
  r.window.cmdInstall_Click();
  EXPECT_FALSE(r.mvnd.Ran());
  ASSERT_FALSE(r.scope.prompts->entries.isEmpty());
  EXPECT_EQ(r.scope.prompts->entries.last().text,
            "A Mervane Zuri Daemon is running. Stop it before you install the service.");
  EXPECT_EQ(ExitStatusOf(RunInstall(r.folder, Logon{}, "Manual")), kExitRefused);
  // The removal still runs: the daemon's side stops the service itself, and the
  // installer waits only for its own child.
  EXPECT_TRUE(RunUninstall(r.folder).ok());
  // The fake's last recorded run is the removal, and Ran was false before it, so the install never
  // reached the daemon.
  EXPECT_EQ(r.mvnd.Args(), QStringList{kUninstallLine});
}

// A held fake keeps the removal waiting; the timer's ticks firing during the click show that
// events keep running meanwhile. disabledMeanwhile is rewritten on each tick, so it holds what the
// last tick before the click returned saw.
TEST(SvcwrightWindow, WindowDisabledButLiveWhileTheDaemonRuns) {
  Rig r(kExitOk, /*held=*/true);
  int ticks = 0;
  bool disabledMeanwhile = false;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    ++ticks;
    disabledMeanwhile = !r.window.isEnabled() && QApplication::overrideCursor() &&
                        QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    // Closing while the daemon runs is refused, so the window is still visible after the click.
    if (ticks == 2) r.window.close();  // refused: the result is still to come
    if (ticks == 5) r.mvnd.Release();
  });
  tick.start(100);
  r.window.cmdUninstall_Click();
  // At least five ticks means the click did not return before the fake was released.
  EXPECT_GE(ticks, 5);
  EXPECT_TRUE(disabledMeanwhile);
  EXPECT_TRUE(r.window.isVisible());
  EXPECT_TRUE(r.window.isEnabled());
  // The wait cursor is taken off again once the run is over.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(r.scope.prompts->entries.last().text,
            "The Mervane Zuri Daemon service has been removed.");
}

// The window is given a program folder without mvnd; the box names the path it looked for, and the
// removal reports NoDaemon, which ExitStatusOf maps to 127.
TEST(SvcwrightWindow, MissingDaemonProgramIsReported) {
  PromptsScope scope;
  const QString empty = ProgramFolder("empty");
  frmMain window(empty);
  window.cmbStartupMode->setCurrentIndex(0);
  window.cmdInstall_Click();
  ASSERT_FALSE(scope.prompts->entries.isEmpty());
  EXPECT_TRUE(scope.prompts->entries.last().text.contains(empty + "/mvnd was not found"));
  EXPECT_TRUE(window.isEnabled());
  const Report removal = RunUninstall(empty);
  EXPECT_EQ(removal.result, Result::NoDaemon);
  EXPECT_EQ(ExitStatusOf(removal), 127);
}

// InstallAfterQuestion returns kExitOk whether the answer is No or Yes. Only Yes runs the daemon,
// with an empty start mode, and no window is left open afterwards.
TEST(SvcwrightCommandLine, InstallAsksItsOneQuestion) {
  const struct {
    Answer answer;
    bool runs;
  } cases[] = {{Answer::No, false}, {Answer::Yes, true}};
  for (const auto& c : cases) {
    PromptsScope scope;
    const QString folder = ProgramFolder("question");
    FakeProgram mvnd(folder, "mvnd", kExitOk);
    scope.prompts->script = {c.answer};
    EXPECT_EQ(InstallAfterQuestion(folder), kExitOk);
    ASSERT_FALSE(scope.prompts->entries.isEmpty());
    const auto& q = scope.prompts->entries[0];
    EXPECT_EQ(q.text,
              "Do you want to install the Mervane Zuri Service?\r\n\r\n[you can choose to install "
              "the service later with the Service Installer]");
    EXPECT_EQ(q.title, "Install Service");
    EXPECT_EQ(q.buttons, prompts::Buttons::YesNo);
    EXPECT_EQ(mvnd.Ran(), c.runs);
    if (c.runs) { EXPECT_EQ(mvnd.Args(), QStringList{InstallLine("LocalSystem", "")}); }
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
  }
}

// The real program: "-remove" needs no display and ends with the daemon's status.
TEST(SvcwrightCommandLine, RemoveRunsWithoutAWindow) {
  for (int status : {kExitOk, kExitRefused, kExitServiceFailed}) {
    SCOPED_TRACE(status);
    const QString folder = ProgramFolder("remove");
    FakeProgram mvnd(folder, "mvnd", status);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "no-such-platform");  // a window would abort the start
    p.setProcessEnvironment(env);
    p.start(CopyProgram("svcwright", folder), {"-remove"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), status);
    EXPECT_EQ(mvnd.Args(), QStringList{kUninstallLine});
    EXPECT_TRUE(p.readAllStandardError().contains("Remove Mervane Service"));
  }
}

namespace {

// The window over the real daemon (systemctl a stand-in) installing as "Other" with
// the user name typed: the unit then written ("<missing>" when none) and the last box's
// text.
struct OtherInstall {
  QString unit, box;
};
OtherInstall InstallAsOther(const QString& user) {
  const QString unit = paths::join(paths::unitDir(), "MVNDZuri.service");
  QFile::remove(unit);
  StandInSystemctl("exit 0\n");
  PromptsScope scope;
  frmMain window(QStringLiteral(MVNZ_BIN_DIR));
  window.show();
  window.optOther->click();
  QTest::keyClicks(window.txtUsername, user);
  QTest::keyClicks(window.txtPassword, "pw");
  QTest::keyClicks(window.txtPassword2, "pw");
  window.cmbStartupMode->setCurrentIndex(0);
  window.cmdInstall->click();
  // The box text is empty when no box was shown.
  return {QString::fromUtf8(mvnz::test::readFile(unit)),
          scope.prompts->entries.isEmpty() ? QString() : scope.prompts->entries.last().text};
}

}  // namespace

// The real daemon refuses an account that names no user of this machine: the box says
// which, and no unit is written.
TEST(SvcwrightWindow, AccountTheDaemonRefusesIsNamedInTheBox) {
  // "CORP\\" has a domain but an empty user part, which the daemon refuses.
  const OtherInstall r = InstallAsOther("CORP\\");
  EXPECT_TRUE(r.box.contains("cannot install service [MVNDZuri]: the account [CORP\\] names no user"))
      << r.box.toStdString();
  EXPECT_EQ(r.unit, "<missing>");
}

// "Other" chosen the way a user does (mouse, the Down key from LocalSystem, Space on the
// option): the boxes open and what is typed next lands in the user name.
TEST(SvcwrightWindow, OtherChosenAnyWayTakesTheTypedName) {
  // Each way must leave the focus in the user name box: the name is typed into whatever widget has
  // the focus and must land in txtUsername.
  const struct {
    const char* what;
    std::function<void(frmMain&)> choose;
  } ways[] = {
      {"mouse", [](frmMain& w) { QTest::mouseClick(w.optOther, Qt::LeftButton); }},
      {"Down key",
       [](frmMain& w) {
         w.optLocalSystem->setFocus(Qt::TabFocusReason);
         // Down on the checked LocalSystem option moves the check to Other, as arrow keys do among
         // exclusive radio buttons.
         QTest::keyClick(w.optLocalSystem, Qt::Key_Down);
       }},
      {"Space",
       [](frmMain& w) {
         w.optOther->setFocus(Qt::TabFocusReason);
         QTest::keyClick(w.optOther, Qt::Key_Space);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    Rig r;
    QApplication::setActiveWindow(&r.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&r.window));
    way.choose(r.window);
    ASSERT_TRUE(r.window.optOther->isChecked());
    // Lets pending events run before typing, so the focus has settled on the box the option
    // opened.
    QTest::qWait(20);
    QTest::keyClicks(QApplication::focusWidget(), "CORP\\bob");
    EXPECT_EQ(r.window.txtUsername->text(), "CORP\\bob");
    for (QLineEdit* e : {r.window.txtUsername, r.window.txtPassword, r.window.txtPassword2})
      EXPECT_TRUE(e->isEnabled()) << e->objectName().toStdString();
    // Back to LocalSystem by the Up key: the boxes close again.
    r.window.optOther->setFocus(Qt::TabFocusReason);
    // Up on Other moves the check back to LocalSystem, and that must disable the boxes again.
    QTest::keyClick(r.window.optOther, Qt::Key_Up);
    EXPECT_TRUE(r.window.optLocalSystem->isChecked());
    EXPECT_FALSE(r.window.txtUsername->isEnabled());
  }
}

// "Other" with the superuser's name: the unit runs the daemon as root with every
// capability of root's (no bounding set), so it can list another user's private folder.
TEST(SvcwrightWindow, OtherAccountRootKeepsRootsCapabilities) {
  // The unit must name root as its user and must not limit root's capabilities in either way.
  const OtherInstall r = InstallAsOther("root");
  EXPECT_TRUE(r.unit.contains("\nUser=root\n")) << r.unit.toStdString() << r.box.toStdString();
  EXPECT_FALSE(r.unit.contains("CapabilityBoundingSet")) << r.unit.toStdString();
  EXPECT_FALSE(r.unit.contains("AmbientCapabilities")) << r.unit.toStdString();
}

// svcwright -install --yes from program folders, and with a windir, whose names the unit
// must carry exactly: a unit that the service manager's own check passes and that names
// the program and windir as they are, or a refusal with status 4 and no unit.
TEST(SvcwrightCommandLine, InstallWritesOnlyUnitsTheServiceManagerCanStart) {
  // Each case installs from a program folder whose last part holds odd characters, and sometimes
  // with an odd windir, then checks the exit code, the output and the unit text. In the unit '%'
  // is doubled, e.g. "100%n" becomes "100%%n", and in the windir a quote becomes \" and a
  // backslash \\, while '$' stays as it is. A quote or backslash in the folder, or a line break in
  // windir, is refused with status 4 and leaves no unit.
  const QString unit = paths::join(paths::unitDir(), "MVNDZuri.service");
  StandInSystemctl("exit 0\n");
  const struct {
    const char* what;
    QString folder;
    QString windir;  // "" leaves it unset
    int status;
    QString said;
    QString execStart, environment;  // as the unit must hold them
  } cases[] = {
      {"a dollar sign", "dollar$HOME", "", 0, "has been installed", "dollar$HOME", ""},
      {"blanks, specifiers, shell signs", "a  100%n ;<*[{~`", "", 0, "has been installed",
       "a  100%%n ;<*[{~`", ""},
      {"a quote", "a \"q\"", "", 4,
       "cannot install service [MVNDZuri]: the program folder holds a quote, a backslash or a "
       "control character",
       "", ""},
      {"a backslash", "b\\s", "", 4, "the program folder holds a quote, a backslash", "", ""},
      {"an odd windir", "plain", "w$in \"x\" 5%i\\", 0, "has been installed", "plain",
       "w$in \\\"x\\\" 5%%i\\\\"},
      {"a windir with a line break", "plain", "win\nline", 4,
       "cannot install service [MVNDZuri]: windir holds a line break", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(unit);
    // The case's index, taken from its place in the table, gives each case its own parent folder.
    const QString folder = ProgramFolder(QString("odd%1").arg(&c - cases)) + "/" + c.folder;
    ASSERT_TRUE(QDir().mkpath(folder));
    // Both programs are copied into the odd folder, so the unit's ExecStart names that folder.
    CopyProgram("mvnd", folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString windir = c.windir;
    if (!windir.isEmpty()) {
      windir = mvnz::test::makeDir(QString("windirs/%1").arg(&c - cases)) + "/" + c.windir;
      ASSERT_TRUE(QDir().mkpath(windir));
      env.insert("windir", windir);
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(CopyProgram("svcwright", folder), {"-install", "--yes"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(p.readAll());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(p.exitCode(), c.status) << out.toStdString();
    EXPECT_TRUE(out.contains(c.said)) << out.toStdString();
    if (c.status != 0) {
      EXPECT_FALSE(QFile::exists(unit));
      continue;
    }
    const QString text = QString::fromUtf8(mvnz::test::readFile(unit));
    // Strips the odd part from the folder, leaving the test root's prefix; the expected ExecStart
    // is that prefix plus the escaped form. For the "a dollar sign" case, "dollar$HOME" stays
    // unchanged and unexpanded.
    const QString base = QString(folder).chopped(c.folder.size());
    EXPECT_TRUE(text.contains("\nExecStart=\"" + base + c.execStart + "/mvnd\"\n"))
        << text.toStdString();
    if (!c.windir.isEmpty()) {
      const QString windirBase = QString(windir).chopped(c.windir.size());
      EXPECT_TRUE(text.contains("\nEnvironment=\"windir=" + windirBase + c.environment + "\"\n"))
          << text.toStdString();
    }
    QProcess verify;
    verify.setProcessChannelMode(QProcess::MergedChannels);
    // The service manager's own checker must accept every unit written.
    verify.start("systemd-analyze", {"verify", "--man=no", "--recursive-errors=no", unit});
    ASSERT_TRUE(verify.waitForFinished(60000));
    EXPECT_EQ(verify.exitCode(), 0) << verify.readAll().toStdString();
  }
}
