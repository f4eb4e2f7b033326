// The uninstall utility: its window offscreen, its registry routines as tables, the
// steps against a fake svcwright, and the real programs chained together.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <optional>

#include "deployer/frmremove.h"
#include "deployer/modreg.h"
#include "deployer/removal.h"
#include "installsupport.h"
#include "library/exitstatus.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "svcwright/installer.h"
#include "testenv.h"
#include "xserver.h"

using namespace mvnz;
using namespace mvnz::deployer;
using namespace mvnz::install::test;
using prompts::Answer;
using test::waitFor;

namespace {

const QString kProduct = "Software\\Orvendel\\MervaneZuri";

// The product key with keys up to three levels below an area key, a second daemon
// key, and a neighbour under the maker key that must stay.
void FillRegistry() {
  for (const char* key : {"Daemon\\Windows\\Log\\Columns", "Daemon1", "Manager\\Recent",
                          "Plugins\\Relocate", "Plugins\\Sleep\\Last"})
    ASSERT_EQ(registry::writeValue(kProduct + "\\" + key, "v", "1"), registry::kOk);
  ASSERT_EQ(registry::writeValue(kProduct, "Top", "1"), registry::kOk);
  ASSERT_EQ(registry::writeValue("Software\\Orvendel\\Other", "v", "1"), registry::kOk);
}

void WriteConfig() {
  QFile f(paths::configFile());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("[CONFIGURATION]\r\n");
}

struct Rig {
  explicit Rig(int svcStatus = 0, bool held = false)
      : folder(ProgramFolder("deploy")), svcwright(folder, "svcwright", svcStatus, held),
        window(folder) {}
  QString SummaryText() const {
    return scope.prompts->entries.isEmpty() ? QString() : scope.prompts->entries.last().text;
  }
  PromptsScope scope;
  QString folder;
  FakeProgram svcwright;
  frmRemove window;
};

}  // namespace

TEST(DeployerWindow, InitialStateAndTickButtons) {
  Rig r;
  EXPECT_EQ(r.window.objectName(), "frmRemove");
  EXPECT_EQ(r.window.windowTitle(), "Mervane Zuri Uninstall");
  const struct {
    const char* name;
    const char* text;
  } controls[] = {
      {"chkRemoveServices", "Remove Service"},
      {"chkRemoveConfig", "Remove Configuration (ini-files)"},
      {"chkRemoveRegistry", "Remove Registry Keys"},
      {"cmdOk", "&Ok"},
      {"cmdDefault", "&Default"},
      {"cmdSelectAll", "Select &All"},
  };
  for (const auto& c : controls) {
    auto* b = r.window.findChild<QAbstractButton*>(c.name);
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_EQ(b->text(), c.text);
  }
  const auto ticks = [&] {
    return QList<bool>{r.window.chkRemoveServices->isChecked(),
                       r.window.chkRemoveConfig->isChecked(),
                       r.window.chkRemoveRegistry->isChecked()};
  };
  EXPECT_EQ(ticks(), (QList<bool>{true, false, false}));
  r.window.cmdSelectAll->click();
  EXPECT_EQ(ticks(), (QList<bool>{true, true, true}));
  r.window.cmdDefault->click();
  EXPECT_EQ(ticks(), (QList<bool>{true, false, false}));
}

TEST(DeployerRegistry, SplitRegPath) {
  const struct {
    QString in;
    RootKey root;
    QString path;
  } cases[] = {
      {"HKEY_LOCAL_MACHINE\\Software\\Orvendel", RootKey::LocalMachine, "Software\\Orvendel"},
      {"HKEY_LOCAL_MACHINE", RootKey::LocalMachine, ""},
      {"HKEY_CURRENT_USER\\x", RootKey::CurrentUser, "x"},
      {"HKEY_DYN_DATA\\x\\y", RootKey::DynData, "x\\y"},
      {"HKEY_LOCAL_MACHINE\\Software\\", RootKey::None, "HKEY_LOCAL_MACHINE\\Software\\"},
      {"HKEY_LOCAL_MACHINE\\", RootKey::None, "HKEY_LOCAL_MACHINE\\"},
      {"Software\\Orvendel", RootKey::None, "Software\\Orvendel"},
      {"hkey_local_machine\\Software", RootKey::None, "hkey_local_machine\\Software"},
      {"HKEY_NOWHERE\\Software", RootKey::None, "Software"},
      {"", RootKey::None, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.toStdString());
    QString path = c.in;
    RootKey root = RootKey::CurrentConfig;
    SplitRegPath(path, root);
    EXPECT_EQ(root, c.root);
    EXPECT_EQ(path, c.path);
  }
  const struct {
    const char* name;
    unsigned handle;
  } roots[] = {{"HKEY_CLASSES_ROOT", 0x80000000u},     {"HKEY_CURRENT_USER", 0x80000001u},
               {"HKEY_LOCAL_MACHINE", 0x80000002u},    {"HKEY_USERS", 0x80000003u},
               {"HKEY_PERFORMANCE_DATA", 0x80000004u}, {"HKEY_CURRENT_CONFIG", 0x80000005u},
               {"HKEY_DYN_DATA", 0x80000006u},         {"HKEY_Local_Machine", 0},
               {"", 0}};
  for (const auto& r : roots)
    EXPECT_EQ(static_cast<unsigned>(RootKeyFromName(r.name)), r.handle) << r.name;
}

TEST(DeployerRegistry, ListAndDeleteKeys) {
  FillRegistry();
  const QString hklm = "HKEY_LOCAL_MACHINE\\";
  EXPECT_EQ(EnumRegSubKeys(hklm + kProduct),
            (QStringList{"Daemon", "Daemon1", "Manager", "Plugins"}));
  EXPECT_EQ(EnumRegSubKeys("HKEY_LOCAL_MACHINE"), QStringList{"Software"});  // the root
  for (const QString& path : {hklm + kProduct + "\\Missing", hklm + kProduct + "\\",
                              kProduct, QString("HKEY_CURRENT_USER\\Software")})
    EXPECT_TRUE(EnumRegSubKeys(path).isEmpty()) << path.toStdString();

  // Keys three levels deep go with their parent.
  EXPECT_TRUE(DeleteRegKey(hklm + kProduct + "\\Daemon"));
  EXPECT_FALSE(registry::keyExists(kProduct + "\\Daemon\\Windows\\Log\\Columns"));
  EXPECT_TRUE(registry::keyExists(kProduct + "\\Daemon1"));
  for (const QString& path : {hklm + kProduct + "\\Daemon", QString("HKEY_LOCAL_MACHINE"),
                              hklm + kProduct + "\\Manager\\", kProduct + "\\Manager",
                              "HKEY_CURRENT_USER\\" + kProduct})
    EXPECT_FALSE(DeleteRegKey(path)) << path.toStdString();
  EXPECT_TRUE(registry::keyExists(kProduct + "\\Manager\\Recent"));
}

// Registry keys that stay are listed with the reason, as every other step is: an
// account that may not write the machine's store, a store whose lock is not its own.
TEST(DeployerRegistry, KeysThatStayAreListedWithTheReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "acts as root and as the user nobody";
  const QString product = QLatin1String(deployer::kProductKey);
  const QString machine = paths::machineRegistryDir();
  FillRegistry();
  const QString own = mvnz::test::makeDir("nobody-config");
  ASSERT_TRUE(mvnz::test::giveToNobody(own));
  const QString asNobody = "Not removed:\r\n  the registry keys " + product +
                           ": this account may not write the machine's store [" + machine +
                           "]; run deployer as root";
  EXPECT_TRUE(mvnz::test::runAsNobody([&] {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(own));
    Summary summary;
    RemoveRegistryKeys(summary);
    if (summary.Text() == asNobody) return true;
    std::fprintf(stderr, "listed: %s\n", qPrintable(summary.Text()));
    return false;
  }));
  EXPECT_TRUE(registry::keyExists(kProduct + "\\Daemon1"));

  const QString lock = machine + "/store.lock";
  QFile::remove(lock);
  ASSERT_TRUE(QFile::link("/dev/null", lock));
  Summary summary;
  RemoveRegistryKeys(summary);
  EXPECT_EQ(summary.Text().toStdString(),
            ("Not removed:\r\n  the registry keys " + product + ": cannot open [" + lock +
             "]: Too many levels of symbolic links")
                .toStdString());
  QFile::remove(lock);
}

TEST(DeployerWindow, OkCarriesOutTheTickedSteps) {
  const struct {
    const char* what;
    bool service, config, registry;
    Answer answer;
    int svcStatus;
    bool configLeft, keysLeft;
    QStringList inSummary;
  } cases[] = {
      {"initial ticks", true, false, false, Answer::Yes, 0, true, true,
       {"Removed:\r\n  the service"}},
      {"everything", true, true, true, Answer::Yes, 0, false, false,
       {"the service", "the configuration file", "the registry keys HKEY_LOCAL_MACHINE\\" +
                                                     kProduct}},
      {"registry not confirmed", true, true, true, Answer::No, 0, false, true,
       {"Left alone:\r\n  the registry keys (not confirmed)"}},
      {"service removal failed", true, true, false, Answer::Yes, 4, false, true,
       {"Not removed:\r\n  the service:", "-remove ended with status 4",
        "Removed:\r\n  the configuration file"}},
      {"nothing ticked", false, false, false, Answer::Yes, 0, true, true,
       {"Nothing was removed."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FillRegistry();
    WriteConfig();
    Rig r(c.svcStatus);
    r.window.chkRemoveServices->setChecked(c.service);
    r.window.chkRemoveConfig->setChecked(c.config);
    r.window.chkRemoveRegistry->setChecked(c.registry);
    r.scope.prompts->script = {c.answer};
    r.window.show();
    r.window.cmdOk->click();
    EXPECT_EQ(r.svcwright.Ran(), c.service);
    if (c.service) {
      EXPECT_EQ(r.svcwright.Args(), QStringList{"-remove"});
    }
    EXPECT_EQ(QFile::exists(paths::configFile()), c.configLeft);
    EXPECT_EQ(registry::keyExists(kProduct), c.keysLeft);
    EXPECT_TRUE(registry::keyExists("Software\\Orvendel\\Other"));
    const QStringList titles = r.scope.prompts->Titles();
    EXPECT_EQ(titles.contains("Remove Registry-Keys"), c.registry);
    EXPECT_EQ(titles.last(), "Mervane Zuri Uninstall");
    for (const QString& s : c.inSummary)
      EXPECT_TRUE(r.SummaryText().contains(s)) << s.toStdString() << "\n"
                                               << r.SummaryText().toStdString();
    EXPECT_FALSE(r.window.isVisible());
    EXPECT_FALSE(r.window.frmProgress->isVisible());
    EXPECT_EQ(r.window.result(), QDialog::Accepted);
  }
}

// Each end of "mvnd -uninstall" as the real svcwright prints it and ends, and as the
// deployer then lists the service.
TEST(DeployerService, EachDaemonStatusIsReportedAsItIs) {
  const struct {
    int daemonStatus;  // -1: no daemon program in the folder; -9: killed by SIGKILL
    QString svcwrightLine;
    int svcwrightStatus;
    QString summary;
  } cases[] = {
      {kExitOk, "Remove Mervane Service: The Mervane Zuri Daemon service has been removed.", 0,
       "Removed:\r\n  the service"},
      {kExitNotInstalled, "Remove Mervane Service: The Mervane Zuri Daemon service is not installed.",
       5, "Left alone:\r\n  the service: not installed"},
      {kExitRefused,
       "Remove Mervane Service: The daemon refused to remove the service (status 2).  fake mvnd "
       "says why",
       2, "-remove ended with status 2"},
      {kExitServiceFailed, "ended with status 4).  fake mvnd says why", 4,
       "-remove ended with status 4"},
      {kExitFatal, "ended with status 1).", 1, "-remove ended with status 1"},
      {kExitAlreadyInstalled, "The service could not be removed (", 3, "-remove ended with status 3"},
      {-1, "The daemon program cannot be run: ", 127, "-remove ended with status 127"},
      {-9, "/mvnd ended abnormally.  fake mvnd says why", 1, "-remove ended with status 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.daemonStatus);
    const QString folder = ProgramFolder(QString("status%1").arg(c.daemonStatus));
    std::optional<FakeProgram> mvnd;
    if (c.daemonStatus != -1) mvnd.emplace(folder, "mvnd", c.daemonStatus);
    const QString svcwright = CopyProgram("svcwright", folder);
    QProcess p;
    p.start(svcwright, {"-remove"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.svcwrightStatus);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(err.contains(c.svcwrightLine)) << err.toStdString();

    Summary summary;
    RemoveService(folder, summary);
    EXPECT_TRUE(summary.Text().contains(c.summary)) << summary.Text().toStdString();
    EXPECT_EQ(summary.anyFailed(), c.svcwrightStatus != 0 && c.svcwrightStatus != 5);
  }
}

// A program that is there but cannot be run (no run bit, a folder whose name is not
// UTF-8) is said as such, never as "was not found": by svcwright (status 127) and in
// deployer's list.
TEST(DeployerService, AProgramThatCannotBeRunIsSaidAsSuch) {
  const auto svcwrightSays = [](const QString& program, const QString& line) {
    QProcess p;
    p.start(program, {"-remove"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 127);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(err.contains(line)) << err.toStdString();
  };
  const QString folder = ProgramFolder("norun");
  FakeProgram mvnd(folder, "mvnd", 0);
  ASSERT_TRUE(mvnz::test::setMode(mvnd.path, 0644));
  const QString svcwright = CopyProgram("svcwright", folder);
  svcwrightSays(svcwright, "The daemon program cannot be run: " + mvnd.path +
                               " has no permission to run for this user (mode 0644).");
  EXPECT_FALSE(mvnd.Ran());
  ASSERT_TRUE(mvnz::test::setMode(svcwright, 0644));
  Summary summary;
  RemoveService(folder, summary);
  EXPECT_EQ(summary.Text(), "Not removed:\r\n  the service: " + svcwright +
                                " has no permission to run for this user (mode 0644)");

  // svcwright in a folder whose name is not UTF-8, started through a link to it.
  const QByteArray raw = QFile::encodeName(ProgramFolder("bytes")) + "/\xff\xfe";
  ASSERT_EQ(::mkdir(raw.constData(), 0755), 0);
  std::error_code e;
  std::filesystem::copy_file(MVNZ_BIN_DIR "/svcwright", (raw + "/svcwright").toStdString(), e);
  ASSERT_FALSE(e) << e.message();
  std::filesystem::copy_file(mvnd.path.toStdString(), (raw + "/mvnd").toStdString(), e);
  ASSERT_FALSE(e) << e.message();
  ASSERT_EQ(::chmod((raw + "/svcwright").constData(), 0755), 0);
  ASSERT_EQ(::chmod((raw + "/mvnd").constData(), 0755), 0);
  const QString link = mvnz::test::rootDir() + "/svcwright-link";
  ASSERT_EQ(::symlink((raw + "/svcwright").constData(), QFile::encodeName(link).constData()), 0);
  svcwrightSays(link, "/mvnd cannot be started: its path is not UTF-8 text.");
}

TEST(DeployerConfigFile, OnlyAWritableRegularFileIsDeleted) {
  const QString dir = mvnz::test::makeDir("cfgkinds");
  const QString target = QDir(dir).filePath("precious.txt");
  const struct {
    const char* what;
    std::function<void(const QString&)> make;
    bool kept;
    QString line;
  } cases[] = {
      {"writable file", [](const QString& p) { QFile f(p); f.open(QIODevice::WriteOnly); },
       false, "Removed:\r\n  the configuration file"},
      {"read-only file",
       [](const QString& p) {
         QFile f(p);
         f.open(QIODevice::WriteOnly);
         f.setPermissions(QFile::ReadOwner | QFile::ReadGroup);
       },
       true, ": read-only"},
      {"link to another file", [&](const QString& p) { QFile::link(target, p); }, true,
       ": not a regular file"},
      {"folder", [](const QString& p) { QDir().mkpath(p); }, true, ": not a regular file"},
      {"missing", [](const QString&) {}, false, "Left alone:\r\n  the configuration file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      QFile t(target);
      ASSERT_TRUE(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
      t.write("keep me");
    }
    const QString path = QDir(dir).filePath(QString("MVNZuri-%1.ini").arg(&c - cases));
    c.make(path);
    Summary s;
    RemoveConfigFile(path, s);
    EXPECT_EQ(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), c.kept);
    EXPECT_TRUE(s.Text().contains(c.line)) << s.Text().toStdString();
    EXPECT_EQ(mvnz::test::readFile(target), "keep me");
  }
  // One in a folder named in Latin-1 is found and deleted by its bytes.
  const QByteArray latin = mvnz::fileops::encodeName(dir) + "/cfg-\xff";
  ASSERT_EQ(::mkdir(latin.constData(), 0755), 0);
  const QByteArray file = latin + "/MVNZuri.ini";
  ASSERT_EQ(::close(::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)), 0);
  Summary s;
  RemoveConfigFile(mvnz::fileops::decodeName(file), s);
  EXPECT_TRUE(s.Text().contains("Removed:\r\n  the configuration file")) << s.Text().toStdString();
  EXPECT_NE(::access(file.constData(), F_OK), 0);
}

// The service's removal is awaited however long it takes, the progress window saying
// that it still waits; the configuration file and the registry keys are taken only once
// it has ended.
TEST(DeployerWindow, WaitsForTheServiceRemovalToEnd) {
  WriteConfig();
  FillRegistry();
  Rig r(0, /*held=*/true);
  r.window.waitReportMs = 100;
  r.window.cmdSelectAll->click();
  r.scope.prompts->script = {Answer::Yes};
  // Released once the window has said for a second that it still waits.
  QString progressMeanwhile;
  bool configMeanwhile = false, keysMeanwhile = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    const QString text = r.window.lblProgress->text();
    if (!progressMeanwhile.isEmpty() || !text.endsWith("still waiting after 1 s")) return;
    progressMeanwhile = text;
    configMeanwhile = QFile::exists(paths::configFile());
    keysMeanwhile = registry::keyExists(kProduct);
    r.svcwright.Release();
  });
  poll.start(20);
  r.window.show();
  r.window.cmdOk->click();
  EXPECT_EQ(progressMeanwhile, "Removing the service ... still waiting after 1 s");
  EXPECT_TRUE(configMeanwhile);
  EXPECT_TRUE(keysMeanwhile);
  EXPECT_TRUE(r.SummaryText().startsWith("Removed:\r\n  the service\r\n"))
      << r.SummaryText().toStdString();
  EXPECT_FALSE(r.SummaryText().contains("Not removed")) << r.SummaryText().toStdString();
  EXPECT_FALSE(QFile::exists(paths::configFile()));
  EXPECT_FALSE(registry::keyExists(kProduct));
}

namespace {

// A fake systemctl recording its calls, with the service's daemon the process whose
// id is in the pid file: "is-active" says whether it runs, "stop" ends it and returns
// once it has ended, as the service manager does.
QString FakeSystemctl(const QString& pidFile) {
  return StandInSystemctl(QStringLiteral("pid=$(cat '%1' 2>/dev/null)\n"
                                         // a process that ended but was not reaped yet has run
                                         "runs() { [ -n \"$pid\" ] && grep -qv '^[^ ]* ([^)]*) Z' "
                                         "\"/proc/$pid/stat\" 2>/dev/null; }\n"
                                         "case \"$1\" in\n"
                                         "is-active) if runs; then echo active; else echo "
                                         "inactive; exit 3; fi;;\n"
                                         "stop) if runs; then kill \"$pid\"; while runs; do "
                                         "sleep 0.05; done; fi;;\n"
                                         "esac\n")
                              .arg(pidFile));
}

QStringList Calls(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}


}  // namespace

// deployer -> svcwright -remove -> mvnd -uninstall, the real programs of the build.
TEST(DeployerChain, RemovesWhatTheRealProgramsInstalled) {
  const QString bin = QStringLiteral(MVNZ_BIN_DIR);
  const QString unit = paths::join(paths::unitDir(), "MVNDZuri.service");
  const QString pidFile = mvnz::test::rootDir() + "/daemon.pid";
  const struct {
    const char* what;
    bool all;
    Answer answer;
    bool daemonRuns;
    bool configLeft, keysLeft;
  } cases[] = {
      {"initial ticks", false, Answer::Yes, false, true, true},
      {"everything, a daemon running", true, Answer::Yes, true, false, false},
      {"registry not confirmed", true, Answer::No, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString calls = FakeSystemctl(pidFile);
    QFile::remove(pidFile);
    PromptsScope scope;
    const svcwright::Report installed = svcwright::RunInstall(bin, {}, "Automatic");
    ASSERT_TRUE(installed.ok()) << installed.text.toStdString();
    ASSERT_TRUE(QFile::exists(unit));
    EXPECT_TRUE(mvnz::test::readFile(unit).contains("ExecStart=\"" + bin.toUtf8() + "/mvnd\""));
    FillRegistry();
    {
      QFile f(paths::configFile());
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(("[CONFIGURATION]\r\nLogDirectory=" + mvnz::test::makeDir("logs") +
               "\r\nAutoStart=1\r\nAutoStartState=4\r\n")
                  .toUtf8());
    }
    QProcess daemon;
    if (c.daemonRuns) {
      // The service's daemon has a runtime folder of its own, not the removal's.
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      const QString runtime = mvnz::test::makeDir("service-run");
      ASSERT_TRUE(mvnz::test::setMode(runtime, 0700));
      env.insert("MVNZ_RUNTIME_DIR", runtime);
      daemon.setProcessEnvironment(env);
      daemon.start(bin + "/mvnd", {});
      ASSERT_TRUE(daemon.waitForStarted());
      ASSERT_TRUE(waitFor([] { return process::daemonOn(paths::configFile()).has_value(); }));
      QFile pid(pidFile);
      ASSERT_TRUE(pid.open(QIODevice::WriteOnly));
      pid.write(QByteArray::number(daemon.processId()));
    }

    frmRemove window(bin);
    if (c.all) window.cmdSelectAll->click();
    scope.prompts->script = {c.answer};
    window.show();
    window.cmdOk->click();
    EXPECT_FALSE(QFile::exists(unit)) << scope.prompts->entries.last().text.toStdString();
    // The service manager is asked, and a running service stopped, before the unit goes.
    const QStringList removal = Calls(calls).mid(Calls(calls).indexOf("is-active MVNDZuri.service"));
    QStringList expected = {"is-active MVNDZuri.service"};
    if (c.daemonRuns) expected << "stop MVNDZuri.service";
    expected << "unmask MVNDZuri.service" << "disable MVNDZuri.service" << "daemon-reload";
    EXPECT_EQ(removal, expected);
    EXPECT_EQ(QFile::exists(paths::configFile()), c.configLeft);
    EXPECT_EQ(registry::keyExists(kProduct), c.keysLeft);
    if (c.daemonRuns) {
      // Its end may have been seen already while the removal waited.
      ASSERT_TRUE(daemon.state() == QProcess::NotRunning || daemon.waitForFinished(60000));
      EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(daemon.exitCode(), 0);  // a clean end on the service manager's stop
    }
    EXPECT_FALSE(scope.prompts->entries.last().text.contains("Not removed"))
        << scope.prompts->entries.last().text.toStdString();
  }
  // With the service gone, another removal is not reported as done.
  PromptsScope scope;
  frmRemove window(bin);
  window.show();
  window.cmdOk->click();
  EXPECT_EQ(scope.prompts->entries.last().text, "Left alone:\r\n  the service: not installed");
}

namespace {

struct Ran {
  QProcess::ExitStatus how = QProcess::CrashExit;
  int status = -1;
  QString output;
};

// A display name no server on this machine answers to, as a shell keeps it after its
// session is gone.
QString GoneDisplay() {
  int n = 4000 + int(QCoreApplication::applicationPid() % 1000);
  while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) ++n;
  return QStringLiteral(":%1").arg(n);
}

// Runs a program of the build with no display at all, or with only the display names
// given ("DISPLAY=:4000"): stdin a pipe holding input, or with a terminal (through
// script(1)) that the input is typed on.
Ran RunWithoutDisplay(const QString& program, const QStringList& args, bool terminal = false,
                      const QByteArray& input = {}, const QStringList& names = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  for (const QString& n : names) env.insert(n.section('=', 0, 0), n.section('=', 1));
  const QString path = QStringLiteral(MVNZ_BIN_DIR) + "/" + program;
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  if (terminal)
    p.start("script", {"-qec", QStringList(QStringList{path} + args).join(' '), "/dev/null"});
  else
    p.start(path, args);
  if (!p.waitForStarted(60000)) return {};
  p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    return {};
  }
  return {p.exitStatus(), p.exitCode(), QString::fromLocal8Bit(p.readAll())};
}

// One run of an installation tool without a display, and what it must end with.
struct ToolStep {
  const char* what;
  const char* program;
  QStringList args;
  bool terminal;
  QByteArray input;
  int status;
  const char* said;
  bool unitAfter;
};

// Runs the steps in order (with the display names given); each ends normally with its
// status and line, the unit there or not as it says.
template <size_t N>
void RunSteps(const ToolStep (&steps)[N], const QString& unit, const QStringList& names = {}) {
  for (const ToolStep& s : steps) {
    SCOPED_TRACE(s.what);
    const Ran r = RunWithoutDisplay(s.program, s.args, s.terminal, s.input, names);
    EXPECT_EQ(r.how, QProcess::NormalExit) << r.output.toStdString();
    EXPECT_EQ(r.status, s.status) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QLatin1String(s.said))) << r.output.toStdString();
    EXPECT_EQ(QFile::exists(unit), s.unitAfter) << r.output.toStdString();
  }
}

}  // namespace

// The installation tools from a terminal with no display: the questions the windows
// would ask are asked on the terminal or answered by --yes, never an abort; without a
// terminal and --yes they refuse with a line instead of waiting; the status is the one
// the window route gives.
TEST(InstallToolsWithoutADisplay, AskOnTheTerminalOrTakeYes) {
  const QString unit = paths::join(paths::unitDir(), "MVNDZuri.service");
  const QString calls = FakeSystemctl(mvnz::test::rootDir() + "/none.pid");
  QFile::remove(unit);
  const ToolStep steps[] = {
      {"install, nobody to ask", "svcwright", {"-install"}, false, "y\n", kExitRefused,
       "add --yes", false},
      {"install, answered no", "svcwright", {"-install"}, true, "n\n", kExitOk,
       "Do you want to install the Mervane Zuri Service?", false},
      {"install, answered yes", "svcwright", {"-install"}, true, "y\n", kExitOk,
       "The Mervane Zuri Daemon service has been installed.", true},
      {"install again by --yes", "svcwright", {"-install", "--yes"}, false, {},
       kExitAlreadyInstalled, "is already installed", true},
      {"the window", "svcwright", {}, false, {}, kExitFatal, "needs a display", true},
      {"remove", "svcwright", {"-remove"}, false, {}, kExitOk, "has been removed", false},
      {"install by --yes", "svcwright", {"-install", "--yes"}, false, {}, kExitOk,
       "has been installed", true},
      {"deployer, nobody to ask", "deployer", {"-remove"}, false, "y\ny\ny\n", kExitRefused,
       "add --yes", true},
      {"deployer, ticks answered", "deployer", {"-remove"}, true, "y\nn\nn\n", kExitOk,
       "Removed:", false},
      {"install by --yes once more", "svcwright", {"-install", "--yes"}, false, {}, kExitOk,
       "has been installed", true},
      {"deployer --yes", "deployer", {"-remove", "--yes"}, false, {}, kExitOk,
       "Removed:", false},
  };
  WriteConfig();
  RunSteps(steps, unit);
  // The configuration file was never ticked.
  EXPECT_TRUE(QFile::exists(paths::configFile()));
  EXPECT_TRUE(Calls(calls).contains("disable MVNDZuri.service"));
}

// A shell whose display has gone (a DISPLAY or WAYLAND_DISPLAY left over from a closed
// session) has no display either: the tools ask on the terminal instead of ending in
// Qt's abort.
TEST(InstallToolsWithoutADisplay, ADisplayThatDoesNotAnswerIsNone) {
  const QString unit = paths::join(paths::unitDir(), "MVNDZuri.service");
  FakeSystemctl(mvnz::test::rootDir() + "/none.pid");
  QFile::remove(unit);
  WriteConfig();
  const ToolStep steps[] = {
      {"install, answered yes", "svcwright", {"-install"}, true, "y\n", kExitOk,
       "has been installed", true},
      {"the window", "svcwright", {}, false, {}, kExitFatal, "needs a display", true},
      {"deployer, nobody to ask", "deployer", {"-remove"}, false, {}, kExitRefused, "add --yes",
       true},
      {"deployer --yes", "deployer", {"-remove", "--yes"}, false, {}, kExitOk, "Removed:", false},
  };
  RunSteps(steps, unit, {"DISPLAY=" + GoneDisplay(), "WAYLAND_DISPLAY=gone-wayland-0"});
}

// A display whose server accepts the connection and never answers (a stopped Xvfb, a
// suspended "ssh -X" client) is none either, once the check's limit has passed: --yes
// asks nothing of a display, the questions go to the terminal, the windows refuse.
TEST(InstallToolsWithoutADisplay, ADisplayThatNeverAnswersIsNone) {
  mvnz::test::XServer x;
  ASSERT_FALSE(x.name().isEmpty()) << "Xvfb did not start";
  ASSERT_TRUE(x.freeze());
  const QString unit = paths::join(paths::unitDir(), "MVNDZuri.service");
  FakeSystemctl(mvnz::test::rootDir() + "/none.pid");
  QFile::remove(unit);
  WriteConfig();
  const QByteArray silent = "the X server of DISPLAY=" + x.name().toLatin1() +
                            " did not answer within 3 s";
  const QByteArray manager = "MervaneZuri: the configuration manager needs a display, and none "
                             "is usable [DISPLAY=" + x.name().toLatin1() + "]: " + silent;
  const ToolStep steps[] = {
      {"install by --yes", "svcwright", {"-install", "--yes"}, false, {}, kExitOk,
       "has been installed", true},
      {"the window", "svcwright", {}, false, {}, kExitFatal, silent.constData(), true},
      {"the manager", "MervaneZuri", {}, false, {}, 1, manager.constData(), true},
      {"deployer --yes", "deployer", {"-remove", "--yes"}, false, {}, kExitOk, "Removed:", false},
      {"install, answered yes", "svcwright", {"-install"}, true, "y\n", kExitOk,
       "has been installed", true},
      {"deployer, ticks answered", "deployer", {"-remove"}, true, "y\nn\nn\n", kExitOk,
       "Removed:", false},
  };
  RunSteps(steps, unit, {"DISPLAY=" + x.name()});
}

// A display that is there but cannot be used (a live one-screen server asked for screen
// 5), and a platform forced where it cannot be reached: no display either, so the tools
// take the terminal's way instead of ending in Qt's abort.
TEST(InstallToolsWithoutADisplay, ADisplayThatCannotBeUsedIsNone) {
  mvnz::test::XServer x;
  ASSERT_FALSE(x.name().isEmpty()) << "Xvfb did not start";
  const QString unit = paths::join(paths::unitDir(), "MVNDZuri.service");
  FakeSystemctl(mvnz::test::rootDir() + "/none.pid");
  WriteConfig();
  const ToolStep steps[] = {
      {"install, answered yes", "svcwright", {"-install"}, true, "y\n", kExitOk,
       "has been installed", true},
      {"the window", "svcwright", {}, false, {}, kExitFatal, "needs a display", true},
      {"the manager", "MervaneZuri", {}, false, {}, 1,
       "MervaneZuri: the configuration manager needs a display, and none is usable [", true},
      {"deployer, nobody to ask", "deployer", {"-remove"}, false, {}, kExitRefused, "add --yes",
       true},
      {"deployer, ticks answered", "deployer", {"-remove"}, true, "y\nn\nn\n", kExitOk,
       "Removed:", false},
  };
  const QStringList environments[] = {
      {"DISPLAY=" + x.name() + ".5"},
      {"QT_QPA_PLATFORM=xcb"},
      {"QT_QPA_PLATFORM=wayland"},
      {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.name() + ".5"},
  };
  for (const QStringList& names : environments) {
    SCOPED_TRACE(names.join(' ').toStdString());
    QFile::remove(unit);
    RunSteps(steps, unit, names);
  }
}

// A service stop that takes more than a minute: deployer -remove waits for
// svcwright -remove, which waits for mvnd -uninstall, which waits for the stop; the
// terminal says that it still waits, and the service is listed as removed once it is.
TEST(DeployerChain, WaitsForAStopThatTakesOverAMinute) {
  const QString unit = paths::join(paths::unitDir(), "MVNDZuri.service");
  const QString calls = StandInSystemctl(
      "case \"$1\" in\nis-active) echo active;;\nstop) sleep 70;;\nesac\n");
  {
    PromptsScope scope;
    const svcwright::Report installed =
        svcwright::RunInstall(QStringLiteral(MVNZ_BIN_DIR), {}, "Manual");
    ASSERT_TRUE(installed.ok()) << installed.text.toStdString();
  }
  WriteConfig();
  QFile::remove(calls);
  const Ran r = RunWithoutDisplay("deployer", {"-remove", "--yes"});
  EXPECT_EQ(r.how, QProcess::NormalExit) << r.output.toStdString();
  EXPECT_EQ(r.status, kExitOk) << r.output.toStdString();
  // Said every 10 s, the last time after the first minute.
  int longest = 0;
  const QRegularExpression said("Removing the service \\.\\.\\. still waiting after (\\d+) s\n");
  for (auto it = said.globalMatch(r.output); it.hasNext();)
    longest = std::max(longest, it.next().captured(1).toInt());
  EXPECT_GE(longest, 60) << r.output.toStdString();
  EXPECT_TRUE(r.output.contains("Mervane Zuri Uninstall: Removed:\n  the service"))
      << r.output.toStdString();
  EXPECT_FALSE(r.output.contains("Not removed")) << r.output.toStdString();
  EXPECT_FALSE(QFile::exists(unit));
  EXPECT_EQ(Calls(calls),
            (QStringList{"is-active MVNDZuri.service", "stop MVNDZuri.service",
                         "unmask MVNDZuri.service", "disable MVNDZuri.service",
                         "daemon-reload"}));
}
