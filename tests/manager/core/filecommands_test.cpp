// The file commands over real files: what a failing write keeps (model, edits, path,
// preferences), the overwrite question asked once, cancelled choosers, loads of
// missing and unreadable files, the report of the lines a save will not write back and
// the question before a save replaces a file that could not be read.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "fileattributes.h"
#include "fixture.h"
#include "library/regwrap.h"
#include "manager/filecommands.h"
#include "manager/identity.h"
#include "manager/session.h"
#include "platform/prompts.h"
#include "platform/registry.h"
#include "unprivileged.h"

using namespace mvnz;
using namespace mvnz::manager;
using namespace mvnz::test;

namespace {

class FakeChoosers : public ConfigChoosers {
 public:
  QString SelectConfigFile() override { return ++opens, open; }
  QString SelectSaveConfigFile() override { return ++saves, save; }
  QString open, save;
  int opens = 0, saves = 0;
};

struct Rig {
  Session s;
  FakeChoosers choosers;
  std::shared_ptr<prompts::Recorder> boxes = std::make_shared<prompts::Recorder>();
  QString panel, status;
  Rig() {
    prompts::install(boxes);
    boxes->answer = prompts::Answer::Yes;
    QObject::connect(&s, &Session::pathShown, [this](const QString& t) { panel = t; });
    QObject::connect(&s, &Session::statusChanged, [this](const QString& t) { status = t; });
    s.ConfigurationPath = rootDir() + "/current.ini";
    s.AddRoziRoruner("Spool");
    s.model.RoziRoruners[0].ScanDirectory = "/edited/in/memory";
    s.prefs.LargeScriptIcons = true;
    registry::deleteKeyTree(QLatin1String(kManagerKey));
    // Cases share the process's root: a default file an earlier case left (read-only
    // in one of them) would answer every later "no default file yet" case.
    QFile::remove(DefaultConfigPath());
  }
  ~Rig() { prompts::install(nullptr); }
  QStringList texts() const {
    QStringList out;
    for (const auto& e : boxes->entries) out << e.text;
    return out;
  }
  bool prefsWritten() const {
    return registry::readValue(QLatin1String(kManagerKey), "ScriptIconSize").has_value();
  }
};

QString ReadOnlyFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
  return path;
}

}  // namespace

TEST(FileCommands, FailedWriteKeepsModelPathAndPreferencesAndAlwaysShowsItsBox) {
  const QString blocked = rootDir() + "/plainfile";
  QFile(blocked).open(QIODevice::WriteOnly);
  const QString underFile = blocked + "/cfg.ini";  // its folder is a file
  const QString readOnly = ReadOnlyFile(rootDir() + "/readonly.ini", "old bytes\r\n");
  const struct {
    const char* what;
    std::function<void(Rig&)> run;
    QString target;
  } cases[] = {
      {"save, silent", [](Rig& r) { WriteConfigFile(r.s, true); }, ""},
      {"save as under a file", [&](Rig& r) { r.choosers.save = underFile; SaveAs(r.s, r.choosers); }, underFile},
      {"save as over a read-only file", [&](Rig& r) { r.choosers.save = readOnly; SaveAs(r.s, r.choosers); }, readOnly},
      {"save to default, read-only", [&](Rig& r) {
         ReadOnlyFile(DefaultConfigPath(), "old bytes\r\n");
         Save2Default(r.s);
       }, DefaultConfigPath()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    if (QString(c.what) == "save, silent") r.s.ConfigurationPath = underFile;
    const QString before = r.s.ConfigurationPath;
    c.run(r);
    EXPECT_EQ(r.s.ConfigurationPath, before);
    ASSERT_EQ(r.s.RoziRorunerCount(), 1);
    EXPECT_EQ(r.s.model.RoziRoruners[0].ScanDirectory, "/edited/in/memory");
    ASSERT_FALSE(r.boxes->entries.isEmpty());
    const auto& box = r.boxes->entries.last();
    const QString target = c.target.isEmpty() ? underFile : c.target;
    EXPECT_TRUE(box.text.startsWith("Error saving configuration to [" + target + "]")) << box.text.toStdString();
    EXPECT_EQ(box.title, "Error Saving Configuration");
    EXPECT_EQ(box.icon, prompts::Icon::Critical);
    EXPECT_FALSE(r.texts().contains("Settings have been saved!"));
    EXPECT_EQ(r.status, "Error saving configuration!");
    EXPECT_FALSE(r.prefsWritten());
    EXPECT_EQ(readFile(readOnly), "old bytes\r\n");
  }
}

TEST(FileCommands, SaveAsWritesTheChosenFileAsksOnceAndMakesItCurrent) {
  Rig r;
  r.choosers.save = rootDir() + "/new.ini";
  QFile::remove(r.choosers.save);  // a new file, also when the case is repeated
  SaveAs(r.s, r.choosers);
  EXPECT_EQ(r.texts(), QStringList{"Settings have been saved!"});  // no question for a new file
  EXPECT_EQ(r.s.ConfigurationPath, r.choosers.save);
  EXPECT_EQ(r.panel, "1, " + r.choosers.save);
  EXPECT_TRUE(r.prefsWritten());
  const QByteArray written = readFile(r.choosers.save);
  EXPECT_TRUE(written.contains("[Spool]\r\n"));
  EXPECT_TRUE(written.contains("ScanDirectory=/edited/in/memory\r\n"));
  ASSERT_EQ(r.s.RoziRorunerCount(), 1);  // read back from the file

  for (const auto answer : {prompts::Answer::No, prompts::Answer::Yes}) {
    SCOPED_TRACE(answer == prompts::Answer::Yes ? "yes" : "no");
    Rig again;
    again.boxes->answer = answer;
    again.s.model.RoziRoruners[0].Description = "second";
    again.choosers.save = r.choosers.save;
    const QString before = again.s.ConfigurationPath;
    SaveAs(again.s, again.choosers);
    ASSERT_FALSE(again.boxes->entries.isEmpty());
    EXPECT_EQ(again.boxes->entries[0].text, "File <" + r.choosers.save + "> exists, overwrite?");
    EXPECT_EQ(again.boxes->entries[0].title, "Configuration Exists");
    EXPECT_EQ(again.texts().count("File <" + r.choosers.save + "> exists, overwrite?"), 1);
    EXPECT_EQ(readFile(r.choosers.save).contains("Description=second\r\n"), answer == prompts::Answer::Yes);
    EXPECT_EQ(again.s.ConfigurationPath, answer == prompts::Answer::Yes ? r.choosers.save : before);
  }
}

TEST(FileCommands, CancelledChoosersAndMissingDefaultChangeNothing) {
  Rig r;
  const QString before = r.s.ConfigurationPath;
  FileOpen(r.s, r.choosers);
  SaveAs(r.s, r.choosers);
  OpenDefault(r.s);
  EXPECT_EQ(r.choosers.opens, 1);
  EXPECT_EQ(r.choosers.saves, 1);
  EXPECT_EQ(r.s.ConfigurationPath, before);
  EXPECT_EQ(r.s.RoziRorunerCount(), 1);
  EXPECT_TRUE(r.boxes->entries.isEmpty());
  EXPECT_EQ(r.boxes->beeps, 1);  // Open Default without a default file
  EXPECT_FALSE(QFile::exists(before));
}

TEST(FileCommands, SaveToDefaultWithoutAFileAsksNothing) {
  Rig r;
  Save2Default(r.s);
  EXPECT_EQ(r.texts(), QStringList{"Settings have been saved!"});
  EXPECT_EQ(r.s.ConfigurationPath, DefaultConfigPath());
  EXPECT_TRUE(readFile(DefaultConfigPath()).contains("[Spool]\r\n"));
}

TEST(FileCommands, LoadsOfMissingAndUnreadableFilesKeepTheModel) {
  {
    Rig r;
    r.s.ConfigurationPath = rootDir() + "/missing.ini";
    EXPECT_TRUE(LoadConfiguration(r.s));
    EXPECT_EQ(r.s.RoziRorunerCount(), 1);
    EXPECT_EQ(r.status, "Configuration loaded.");
  }
  {
    Rig r;
    r.choosers.open = makeDir("afolder.ini");
    const QString before = r.s.ConfigurationPath;
    FileOpen(r.s, r.choosers);
    EXPECT_EQ(r.s.ConfigurationPath, before);
    EXPECT_EQ(r.s.RoziRorunerCount(), 1);
    ASSERT_EQ(r.boxes->entries.size(), 1);
    EXPECT_TRUE(r.boxes->entries[0].text.startsWith("Error loading configuration from [" + r.choosers.open + "]"));
  }
  {
    Rig r;
    QFile f(rootDir() + "/other.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[CONFIGURATION]\r\nRoziRoruTitle=T\r\n\r\n[A]\r\nTrigger=FILE\r\n\r\n[B]\r\nEnabled=1\r\n\r\n");
    f.close();
    r.choosers.open = f.fileName();
    FileOpen(r.s, r.choosers);  // edits in memory are discarded without a question
    EXPECT_TRUE(r.boxes->entries.isEmpty());
    ASSERT_EQ(r.s.RoziRorunerCount(), 2);
    EXPECT_EQ(r.s.model.RoziRoruners[1].Name, "B");
    EXPECT_EQ(r.s.model.Globals.RoziRoruTitle, "T");
    EXPECT_EQ(r.s.ConfigurationPath, f.fileName());
    EXPECT_EQ(r.panel, "1, " + f.fileName());
    EXPECT_EQ(r.s.parentIndex, (QList<int>{kNoParent, kNoParent}));
  }
}

// Each load starts from the design values: a key the file lacks is not carried over
// from the file read before, whether by Open or by Reload, so a save does not add it.
TEST(FileCommands, ALoadKeepsNoSettingOfTheFileReadBefore) {
  Rig r;
  const QString first = rootDir() + "/quiet.ini", second = rootDir() + "/plain.ini";
  ASSERT_NO_FATAL_FAILURE(PutFile(first, "[CONFIGURATION]\r\nLogDirectory=/quiet/logs\r\n"
                                         "EnableLogging=1\r\nShowUnstableMessages=0\r\n"));
  ASSERT_NO_FATAL_FAILURE(PutFile(second, "[CONFIGURATION]\r\nRoziRoruTitle=Plain\r\n"));
  for (const bool reload : {false, true}) {
    SCOPED_TRACE(reload ? "reload" : "open");
    r.choosers.open = first;
    FileOpen(r.s, r.choosers);
    ASSERT_EQ(r.s.model.Globals.ShowUnstableMessages, QString("0"));
    if (reload) {
      ASSERT_NO_FATAL_FAILURE(PutFile(first, readFile(second)));
      LoadConfigurationReported(r.s);
    } else {
      r.choosers.open = second;
      FileOpen(r.s, r.choosers);
    }
    jobfile::GlobalSettings plain = DesignGlobals();
    plain.RoziRoruTitle = "Plain";
    EXPECT_EQ(r.s.model.Globals, plain);
    ASSERT_TRUE(WriteConfigFile(r.s, true));
    EXPECT_FALSE(readFile(r.s.ConfigurationPath).contains("ShowUnstableMessages"));
    EXPECT_FALSE(readFile(r.s.ConfigurationPath).contains("/quiet/logs"));
    ASSERT_NO_FATAL_FAILURE(PutFile(first, "[CONFIGURATION]\r\nLogDirectory=/quiet/logs\r\n"
                                           "EnableLogging=1\r\nShowUnstableMessages=0\r\n"));
  }
}

// A key the file lacks takes its design value, one it holds keeps its value, empty or
// "0" included; the saved file says so, and the daemon starts (or not) as before the
// save: AutoStart on without a start mode starts nothing, and keeps no mode.
TEST(FileCommands, MissingGlobalKeysTakeTheirDesignValuesStoredOnesStay) {
  const struct {
    const char* what;
    QByteArray globals;  // the file's [CONFIGURATION] lines; nullptr-like "": no section
    const char* title;
    int autoLog, mode;
    QStringList savedLines, notSaved;
  } cases[] = {
      {"only a log folder", "[CONFIGURATION]\r\nLogDirectory=/srv/logs\r\n", "Mervane Zuri", 1, 1,
       {"RoziRoruTitle=Mervane Zuri", "LogDirectory=/srv/logs", "AutoLogInternalCommands=1",
        "AutoStart=0", "AutoStartState=1"}, {}},
      {"no section", "", "Mervane Zuri", 1, 1,
       {"RoziRoruTitle=Mervane Zuri", "AutoLogInternalCommands=1", "AutoStartState=1"}, {}},
      {"stored empty and off", "[CONFIGURATION]\r\nRoziRoruTitle=\r\nAutoLogInternalCommands=0\r\n", "", 0, 1,
       {"RoziRoruTitle=", "AutoLogInternalCommands=0", "AutoStartState=1"}, {}},
      {"auto start without a mode", "[CONFIGURATION]\r\nAutoStart=1\r\n", "Mervane Zuri", 1, 0,
       {"AutoStart=1"}, {"AutoStartState="}},
      {"auto start with a mode", "[CONFIGURATION]\r\nAutoStart=1\r\nAutoStartState=2\r\n", "Mervane Zuri", 1, 2,
       {"AutoStart=1", "AutoStartState=2"}, {}},
      // A stored mode no option shows stays as it stood: the daemon starts nothing, or
      // (a leading number) runs in the mode it always did.
      {"auto start, mode 7", "[CONFIGURATION]\r\nAutoStart=1\r\nAutoStartState=7\r\n", "Mervane Zuri", 1, 0,
       {"AutoStart=1", "AutoStartState=7"}, {}},
      {"auto start, mode in words", "[CONFIGURATION]\r\nAutoStart=1\r\nAutoStartState=abc\r\n", "Mervane Zuri", 1,
       0, {"AutoStart=1", "AutoStartState=abc"}, {}},
      {"auto start, mode empty", "[CONFIGURATION]\r\nAutoStart=1\r\nAutoStartState=\r\n", "Mervane Zuri", 1, 0,
       {"AutoStart=1", "AutoStartState="}, {}},
      {"auto start, mode 3x", "[CONFIGURATION]\r\nAutoStart=1\r\nAutoStartState=3x\r\n", "Mervane Zuri", 1, 0,
       {"AutoStart=1", "AutoStartState=3x"}, {}},
      {"auto start off, mode 9", "[CONFIGURATION]\r\nAutoStart=0\r\nAutoStartState=9\r\n", "Mervane Zuri", 1, 0,
       {"AutoStart=0", "AutoStartState=9"}, {}},
  };
  // What the daemon makes of a file's start: AutoStart and the mode it runs in.
  const auto daemonStart = [](const QString& path) {
    const jobfile::ReadResult read = jobfile::ReadJobFile(path, {});
    return std::make_pair(read.file.Globals.AutoStart, read.file.Globals.AutoStartState);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.choosers.open = rootDir() + "/globals.ini";
    ASSERT_NO_FATAL_FAILURE(PutFile(r.choosers.open, c.globals + "\r\n[Job]\r\nEnabled=1\r\n"));
    const auto before = daemonStart(r.choosers.open);
    FileOpen(r.s, r.choosers);
    const jobfile::GlobalSettings& g = r.s.model.Globals;
    EXPECT_EQ(g.RoziRoruTitle, c.title);
    EXPECT_EQ(g.AutoLogInternalCommands, c.autoLog);
    EXPECT_EQ(g.AutoStartState, c.mode);
    ASSERT_TRUE(WriteConfigFile(r.s, true));
    const QStringList saved = QString::fromUtf8(readFile(r.choosers.open)).split("\r\n");
    for (const QString& line : c.savedLines) EXPECT_TRUE(saved.contains(line)) << line.toStdString();
    for (const QString& start : c.notSaved)
      for (const QString& line : saved) EXPECT_FALSE(line.startsWith(start)) << line.toStdString();
    if (before.first == 1) EXPECT_EQ(daemonStart(r.choosers.open), before);
  }
  EXPECT_EQ(Session().model.Globals, DesignGlobals());  // a new configuration too
}

// Save As asks before it replaces any file, hidden ("." first) or not; No leaves the
// file's bytes and the current path as they were.
TEST(FileCommands, SaveAsAsksBeforeReplacingAnExistingFileHiddenOrNot) {
  for (const char* name : {"shown.ini", ".hidden.ini"}) {
    SCOPED_TRACE(name);
    Rig r;
    r.boxes->answer = prompts::Answer::No;
    r.choosers.save = rootDir() + "/" + name;
    ASSERT_NO_FATAL_FAILURE(PutFile(r.choosers.save, "[CONFIGURATION]\r\nRoziRoruTitle=Kept\r\n"));
    const QString before = r.s.ConfigurationPath;
    SaveAs(r.s, r.choosers);
    EXPECT_EQ(r.texts(), QStringList{"File <" + r.choosers.save + "> exists, overwrite?"});
    EXPECT_EQ(r.boxes->entries.value(0).title, "Configuration Exists");
    EXPECT_EQ(readFile(r.choosers.save), "[CONFIGURATION]\r\nRoziRoruTitle=Kept\r\n");
    EXPECT_EQ(r.s.ConfigurationPath, before);
  }
}

// A file being written when it is loaded is waited for while the event loop runs (here
// a timer of the test writes it); one that keeps changing is loaded as it stands, with a
// box.
TEST(FileCommands, LoadWaitsForAFileBeingWritten) {
  qputenv("MVNZ_CONFIG_SETTLE_MS", "100");
  const auto append = [](const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(bytes);
  };
  {
    Rig r;
    QFile::remove(r.s.ConfigurationPath);
    append(r.s.ConfigurationPath, "[CONFIGURATION]\r\n[A]\r\nEnabled=1\r\n[B");
    QTimer::singleShot(50, [&] { append(r.s.ConfigurationPath, "]\r\nEnabled=1\r\n"); });
    EXPECT_TRUE(LoadConfiguration(r.s));
    ASSERT_EQ(r.s.RoziRorunerCount(), 2);
    EXPECT_EQ(r.s.model.RoziRoruners[1].Name, "B");
    EXPECT_TRUE(r.boxes->entries.isEmpty());
  }
  {
    // A writer thread of its own, so a busy machine that holds up the event loop does not
    // give the file a quiet spell as long as the settle time.
    qputenv("MVNZ_CONFIG_SETTLE_MS", "300");
    Rig r;
    std::atomic<bool> writing{true};
    append(r.s.ConfigurationPath, ";\r\n");
    std::thread writer([&] {
      while (writing) {
        append(r.s.ConfigurationPath, ";\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    EXPECT_TRUE(LoadConfiguration(r.s));
    writing = false;
    writer.join();
    EXPECT_EQ(r.s.RoziRorunerCount(), 2);
    ASSERT_EQ(r.boxes->entries.size(), 1);
    EXPECT_EQ(r.boxes->entries[0].title, "Configuration Still Changing");
    EXPECT_TRUE(r.boxes->entries[0].text.contains(r.s.ConfigurationPath));
  }
  qputenv("MVNZ_CONFIG_SETTLE_MS", "0");
}

TEST(Session, NewRoziRorunerHasTheDefaultsOfANewJobAndNoParent) {
  Session s;
  EXPECT_EQ(s.AddRoziRoruner("Spool"), 0);
  const jobfile::RoziRoruner& r = s.model.RoziRoruners[0];
  EXPECT_EQ(r.Name, "Spool");
  EXPECT_EQ(r.Description, "Spool");
  EXPECT_EQ(r.Trigger, "TIME");
  EXPECT_EQ(r.RunDays, "1111111");
  EXPECT_EQ(r.Interval, "30");
  EXPECT_EQ(r.StableTimer, 20);
  EXPECT_EQ(r.InputFilter, ".");
  EXPECT_TRUE(r.RemoveRejected);
  EXPECT_FALSE(r.SkipRejected || r.MoveRejected);
  EXPECT_EQ(r.IncludeSubdir, 1);
  EXPECT_EQ(r.OldestFirst, 1);
  EXPECT_EQ(r.SingleFileHandling, 0);
  EXPECT_EQ(r.InitialLocalsValue, "0");
  EXPECT_EQ(r.Enabled, 1);
  EXPECT_TRUE(r.Commands.isEmpty());
  EXPECT_TRUE(r.ScanDirectory.isEmpty());
  EXPECT_EQ(s.parentIndex, QList<int>{kNoParent});
  EXPECT_EQ(s.current(), nullptr);  // added, not yet selected
  s.setCurrent(0);
  EXPECT_EQ(s.current(), &s.model.RoziRoruners[0]);
  s.RemoveRoziRoruner(0);
  EXPECT_EQ(s.current(), nullptr);
}

TEST(Session, AnEditStoresOnlyWhileItsRoziRorunerIsStillTheOneShown) {
  const struct {
    const char* what;
    std::function<void(Session&)> then;
    bool stores;
  } cases[] = {
      {"nothing changed", [](Session&) {}, true},
      {"a RoziRoruner added", [](Session& s) { s.AddRoziRoruner("D"); }, true},
      {"renamed", [](Session& s) { s.RenameRoziRoruner(1, "B2"); }, true},
      {"another one chosen", [](Session& s) { s.setCurrent(2); }, false},
      {"chosen again after another", [](Session& s) { s.setCurrent(0), s.setCurrent(1); }, false},
      {"one before it removed", [](Session& s) { s.RemoveRoziRoruner(0); }, false},
      {"reordered", [](Session& s) { s.ReorderRoziRoruners({1, 0, 2}); }, false},
      {"reloaded", [](Session& s) { s.replaceModel(s.model); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    for (const char* n : {"A", "B", "C"}) s.AddRoziRoruner(n);
    s.setCurrent(1);
    const ShownRoziRoruner shown = s.shown();
    c.then(s);
    jobfile::RoziRoruner* r = s.record(shown);
    EXPECT_EQ(r != nullptr, c.stores);
    if (r) EXPECT_EQ(r, &s.model.RoziRoruners[1]);
  }
}

namespace {

// The lines of a hand-edited file that the model cannot hold: each line number once.
QByteArray HandEdited() {
  QList<QByteArray> l = {";", "; Mervane Zuri - Configuration File", "; Mervane Zuri v1.0.0", ";",
                         "; a note of my own",              // 5
                         "[CONFIGURATION]", "LogDirectory=/var/log/mz"};
  for (int i = 1; i <= 16; ++i) l << "GlobalConstant=g" + QByteArray::number(i);  // 8..23
  l << "" << "[Sort incoming]" << "Trigger=file"  // 26: kept as written
    << "ScanDirectroy=/srv/in"                    // 27
    << "SkipRejected=yes"                         // 28
    << "Description = sorted"                     // 29
    << "  ; indented note";                       // 30
  QByteArray thirtyOne = "Command=Relocate";
  for (int k = 1; k <= 31; ++k) thirtyOne += "]~[p" + QByteArray::number(k);
  l << thirtyOne                                  // 31
    << "Enabled=1" << ";" << "; End of Mervane Zuri - Configuration File" << ";" << "";
  return l.join("\r\n");
}

}  // namespace

TEST(FileCommands, ALoadReportsEveryLineASaveWillNotWriteBack) {
  Rig r;
  ASSERT_NO_FATAL_FAILURE(PutFile(r.s.ConfigurationPath, HandEdited()));
  int reports = 0;
  QObject::connect(&r.s, &Session::loaded, [&reports] { ++reports; });
  ASSERT_TRUE(LoadConfiguration(r.s));
  EXPECT_EQ(reports, 1);
  const LoadReport& report = r.s.lastLoad();
  EXPECT_EQ(report.status, jobfile::ReadStatus::Loaded);
  EXPECT_EQ(report.path, r.s.ConfigurationPath);
  QList<int> lines;
  for (const jobfile::Fault& f : report.passedOver) lines << f.line;
  EXPECT_EQ(lines, (QList<int>{5, 23, 27, 28, 29, 30, 31}));
  EXPECT_EQ(jobfile::FaultText(report.passedOver[0]),
            "line 5 ignored [; a note of my own][comment, a save does not keep it]");
  EXPECT_EQ(jobfile::FaultText(report.passedOver[3]),
            "section [SORT INCOMING] line 28 skipped [SkipRejected=yes][not True, False or a number]");
  EXPECT_EQ(r.status, "Configuration loaded, 7 lines passed over.");
  EXPECT_TRUE(r.boxes->entries.isEmpty());  // the windows show the report

  // What a save writes reads back with nothing passed over.
  ASSERT_TRUE(WriteConfigFile(r.s, true));
  ASSERT_TRUE(LoadConfiguration(r.s));
  EXPECT_TRUE(r.s.lastLoad().passedOver.isEmpty());
  EXPECT_EQ(r.status, "Configuration loaded.");
  EXPECT_EQ(r.s.model.RoziRoruners[0].Trigger, "file");
}

TEST(FileCommands, ASaveOverAFileThatCouldNotBeReadAsksFirstAndNowhereElse) {
  const QString path = rootDir() + "/unread.ini";
  ASSERT_NO_FATAL_FAILURE(PutFile(path, "[Kept]\r\nEnabled=1\r\n"));
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0200), 0);  // the owner may write, not read
  // Without capabilities, so the mode binds even a test run as root.
  EXPECT_TRUE(RunUnprivileged([&] {
    Rig r;
    r.s.ConfigurationPath = path;
    if (LoadConfiguration(r.s) || !r.s.unreadAt(path)) return false;
    r.boxes->answer = prompts::Answer::No;
    if (WriteConfigFile(r.s, true) || r.boxes->entries.size() != 1) return false;
    const auto& asked = r.boxes->entries[0];
    if (asked.title != "Replace Unread Configuration" || asked.buttons != prompts::Buttons::YesNo ||
        !asked.text.contains("[" + path + "]"))
      return false;
    Save2Default(r.s);  // elsewhere: no question
    if (r.boxes->entries.size() != 2 || r.boxes->entries[1].text != "Settings have been saved!") return false;
    r.s.ConfigurationPath = path;
    r.boxes->answer = prompts::Answer::Yes;
    if (!WriteConfigFile(r.s, true) || r.boxes->entries.size() != 3) return false;
    if (!WriteConfigFile(r.s, true) || r.boxes->entries.size() != 3) return false;  // asked once
    return true;
  }));
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
  EXPECT_TRUE(readFile(path).contains("[Spool]\r\n"));
}

namespace {

bool SetHolder(const QString& path, uid_t uid, gid_t gid, mode_t mode) {
  const QByteArray p = QFile::encodeName(path);
  return ::chown(p.constData(), uid, gid) == 0 && ::chmod(p.constData(), mode) == 0;
}

// A folder of nobody's own as its XDG_CONFIG_HOME.
QString NobodysConfigHome(const QString& name) {
  const QString home = makeDir(name);
  EXPECT_TRUE(giveToNobody(home));
  return home;
}

// A file root:root 0644 holding "old", in a folder of nobody's own made as name.
QString RootsFileInNobodysFolder(const QString& name) {
  const QString dir = makeDir(name);
  EXPECT_TRUE(giveToNobody(dir));
  const QString path = dir + "/MVNZuri.ini";
  ReadOnlyFile(path, "old\r\n");
  EXPECT_TRUE(SetHolder(path, 0, 0, 0644));
  return path;
}

}  // namespace

// An operator allowed to write the file but not its root-owned folder: the save rewrites
// it in place and its box names the file and where the old contents are kept.
TEST(FileCommands, OperatorsSaveSaysWhereTheOldContentsAreKept) {
  const QString path = makeDir("op-etc") + "/MVNZuri.ini";
  ReadOnlyFile(path, "old\r\n");
  ASSERT_TRUE(SetHolder(path, 0, kNobody, 0664));
  const QString home = NobodysConfigHome("op-home");
  EXPECT_TRUE(runAsNobody([&] {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
    Rig r;
    r.s.ConfigurationPath = path;
    if (!WriteConfigFile(r.s, false) || r.boxes->entries.size() != 1) return false;
    const auto& box = r.boxes->entries[0];
    const QString kept = home + "/mervanezuri/kept/MVNZuri.ini.";
    return box.title == "Settings Saved" && box.text.contains("[" + path + "]") &&
           box.text.contains("kept in [" + kept) && r.status.contains("[" + kept);
  }));
  EXPECT_TRUE(readFile(path).contains("[Spool]\r\n"));
  const QStringList copies = QDir(home + "/mervanezuri/kept").entryList(QDir::Files);
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(readFile(home + "/mervanezuri/kept/" + copies[0]), "old\r\n");
}

// A save that would take a file away from its owner asks first; No leaves it as it was.
TEST(FileCommands, SaveThatWouldChangeTheOwnerAsksFirst) {
  const QString path = RootsFileInNobodysFolder("op-shared");
  const QString home = NobodysConfigHome("op-home2");
  for (const prompts::Answer answer : {prompts::Answer::No, prompts::Answer::Yes}) {
    const bool yes = answer == prompts::Answer::Yes;
    SCOPED_TRACE(yes);
    EXPECT_TRUE(runAsNobody([&] {
      qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
      Rig r;
      r.boxes->answer = answer;
      r.s.ConfigurationPath = path;
      if (WriteConfigFile(r.s, true) != yes || r.boxes->entries.isEmpty()) return false;
      const auto& box = r.boxes->entries[0];
      return box.title == "Owner Would Change" && box.buttons == prompts::Buttons::YesNo &&
             box.text.contains("[" + path + "]") && box.text.contains("root:root") &&
             r.boxes->entries.size() == 1 &&
             r.status == (yes ? "Configuration saved." : "Configuration not saved.");
    }));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, yes ? kNobody : 0u);
    EXPECT_EQ(readFile(path) == "old\r\n", !yes);
  }
}

namespace {

// Answers each question by its title; any other box with answer.
class AnswersByTitle : public prompts::Recorder {
 public:
  QMap<QString, prompts::Answer> byTitle;
  prompts::Answer show(const QString& text, const QString& title, prompts::Icon icon,
                       prompts::Buttons buttons) override {
    const prompts::Answer given = Recorder::show(text, title, icon, buttons);
    return byTitle.value(title, given);
  }
};

// Another program writes the file while a save's question is open; the first answer
// to each title is given, later ones are No.
class WritesWhileAsked : public prompts::Recorder {
 public:
  QMap<QString, std::function<void()>> meanwhile;  // by title, run once
  QMap<QString, prompts::Answer> first;  // by title
  prompts::Answer show(const QString& text, const QString& title, prompts::Icon icon,
                       prompts::Buttons buttons) override {
    Recorder::show(text, title, icon, buttons);
    if (const auto act = meanwhile.take(title)) act();
    return first.contains(title) ? first.take(title) : prompts::Answer::No;
  }
};

}  // namespace

// A file that keeps an attribute only root may set, taken over by an operator: after
// "Owner Would Change" the save asks before it writes a file without that attribute;
// No leaves the file as it was, attribute and owner included.
TEST(FileCommands, SaveThatWouldLoseAnAttributeAsksFirst) {
  const QString path = RootsFileInNobodysFolder("attr-shared");
  ASSERT_TRUE(SetAttribute(path, "security.mvnz", "kept")) << "no security attributes here";
  const QString home = NobodysConfigHome("attr-home");
  for (const prompts::Answer answer : {prompts::Answer::No, prompts::Answer::Yes}) {
    const bool yes = answer == prompts::Answer::Yes;
    SCOPED_TRACE(yes);
    EXPECT_TRUE(runAsNobody([&] {
      qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
      Rig r;
      auto boxes = std::make_shared<AnswersByTitle>();
      boxes->answer = prompts::Answer::Yes;
      boxes->byTitle.insert("Attributes Would Be Lost", answer);
      prompts::install(boxes);
      r.s.ConfigurationPath = path;
      if (WriteConfigFile(r.s, true) != yes || boxes->entries.size() != 2) return false;
      const auto& box = boxes->entries[1];
      return boxes->entries[0].title == "Owner Would Change" && box.title == "Attributes Would Be Lost" &&
             box.buttons == prompts::Buttons::YesNo && box.text.contains("[" + path + "]") &&
             box.text.contains("security.mvnz") &&
             r.status == (yes ? "Configuration saved." : "Configuration not saved.");
    }));
    EXPECT_EQ(readFile(path) == "old\r\n", !yes);
    EXPECT_EQ(Attributes(path).contains("security.mvnz"), !yes);
  }
}

// An operator's in-place save that fails part way (the file may not grow past 64 bytes
// here) puts the old contents back, and its box says so and names the kept copy.
TEST(FileCommands, FailedInPlaceSaveSaysTheOldContentsAreBack) {
  const QString path = makeDir("op-full") + "/MVNZuri.ini";
  ReadOnlyFile(path, "old\r\n");
  ASSERT_TRUE(SetHolder(path, 0, kNobody, 0664));
  const QString home = NobodysConfigHome("op-full-home");
  EXPECT_TRUE(runAsNobody([&] {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit small{64, 64};
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return false;
    Rig r;
    r.s.ConfigurationPath = path;
    if (WriteConfigFile(r.s, true) || r.boxes->entries.size() != 1) return false;
    const auto& box = r.boxes->entries[0];
    return box.title == "Error Saving Configuration" && box.text.contains("[" + path + "]") &&
           box.text.contains("put back as it was") &&
           box.text.contains("kept in [" + home + "/mervanezuri/kept/MVNZuri.ini.");
  }));
  EXPECT_EQ(readFile(path), "old\r\n");
}

// Another program writes the file between the load and the save (an editor adds a job):
// the save asks first, and No leaves the other program's bytes as they are; a file saved
// or loaded since, and one nobody touched, are saved without a question. Save to Default
// asks too where the default file is the one loaded, and so does a save where no file
// stood at the load but one stands now.
TEST(FileCommands, ASaveOverAFileAnotherProgramChangedAsksFirst) {
  const auto changed = [](const Rig& r) {
    qsizetype n = 0;
    for (const auto& e : r.boxes->entries)
      if (e.title == "Configuration Changed") ++n;
    return n;
  };
  const QByteArray theirs = "[Spool]\r\nEnabled=1\r\n[Added elsewhere]\r\nEnabled=1\r\n";
  Rig r;
  ASSERT_NO_FATAL_FAILURE(PutFile(r.s.ConfigurationPath, "[Spool]\r\nEnabled=1\r\n"));
  ASSERT_TRUE(LoadConfiguration(r.s));
  ASSERT_TRUE(WriteConfigFile(r.s, true));  // nobody else wrote: no question
  EXPECT_EQ(changed(r), 0);

  ASSERT_NO_FATAL_FAILURE(PutFile(r.s.ConfigurationPath, theirs));
  r.boxes->answer = prompts::Answer::No;
  EXPECT_FALSE(WriteConfigFile(r.s, true));
  ASSERT_EQ(changed(r), 1);
  const auto& asked = r.boxes->entries.last();
  EXPECT_EQ(asked.buttons, prompts::Buttons::YesNo);
  EXPECT_EQ(asked.icon, prompts::Icon::Exclamation);
  EXPECT_TRUE(asked.text.contains("[" + r.s.ConfigurationPath + "]")) << asked.text.toStdString();
  EXPECT_EQ(readFile(r.s.ConfigurationPath), theirs);
  EXPECT_EQ(r.status, "Configuration not saved.");

  r.boxes->answer = prompts::Answer::Yes;
  EXPECT_TRUE(WriteConfigFile(r.s, true));
  EXPECT_EQ(changed(r), 2);
  EXPECT_FALSE(readFile(r.s.ConfigurationPath).contains("[Added elsewhere]"));
  EXPECT_TRUE(WriteConfigFile(r.s, true));  // what it wrote itself: no question
  EXPECT_EQ(changed(r), 2);

  // Save to Default over the loaded default file.
  r.s.ConfigurationPath = DefaultConfigPath();
  ASSERT_NO_FATAL_FAILURE(PutFile(DefaultConfigPath(), "[Spool]\r\nEnabled=1\r\n"));
  ASSERT_TRUE(LoadConfiguration(r.s));
  ASSERT_NO_FATAL_FAILURE(PutFile(DefaultConfigPath(), theirs));
  r.boxes->answer = prompts::Answer::No;  // to the overwrite question as well
  Save2Default(r.s);
  EXPECT_EQ(readFile(DefaultConfigPath()), theirs);
  r.boxes->entries.clear();
  r.boxes->answer = prompts::Answer::Yes;
  Save2Default(r.s);
  EXPECT_EQ(changed(r), 1);
  EXPECT_FALSE(readFile(DefaultConfigPath()).contains("[Added elsewhere]"));

  // No file at the load, one made since.
  r.s.ConfigurationPath = rootDir() + "/made-meanwhile.ini";
  ASSERT_TRUE(LoadConfiguration(r.s));
  ASSERT_NO_FATAL_FAILURE(PutFile(r.s.ConfigurationPath, theirs));
  r.boxes->answer = prompts::Answer::No;
  EXPECT_FALSE(WriteConfigFile(r.s, true));
  EXPECT_EQ(readFile(r.s.ConfigurationPath), theirs);
}

// The answer to a question is for the bytes the question saw: when another program
// writes the file while it is open (the changed-file question, or the owner question
// of an operator's save), the save asks again, and No leaves that program's bytes.
TEST(FileCommands, AChangeMadeWhileASaveAsksIsAskedAboutAgain) {
  const QByteArray theirs = "[Spool]\r\nEnabled=1\r\n[Added elsewhere]\r\nEnabled=1\r\n";
  const QByteArray later = theirs + "[Added while asked]\r\nEnabled=1\r\n";
  {
    SCOPED_TRACE("changed-file question");
    Rig r;
    ASSERT_NO_FATAL_FAILURE(PutFile(r.s.ConfigurationPath, "[Spool]\r\nEnabled=1\r\n"));
    ASSERT_TRUE(LoadConfiguration(r.s));
    ASSERT_NO_FATAL_FAILURE(PutFile(r.s.ConfigurationPath, theirs));
    auto boxes = std::make_shared<WritesWhileAsked>();
    boxes->meanwhile.insert("Configuration Changed", [&] { PutFile(r.s.ConfigurationPath, later); });
    boxes->first.insert("Configuration Changed", prompts::Answer::Yes);
    prompts::install(boxes);
    EXPECT_FALSE(WriteConfigFile(r.s, true));
    EXPECT_EQ(boxes->entries.size(), 2);
    EXPECT_EQ(boxes->entries.value(1).title, "Configuration Changed");
    EXPECT_EQ(readFile(r.s.ConfigurationPath), later);
    EXPECT_EQ(r.status, "Configuration not saved.");
  }
  {
    SCOPED_TRACE("owner question");
    const QString path = RootsFileInNobodysFolder("op-asked");
    const QString home = NobodysConfigHome("op-asked-home");
    EXPECT_TRUE(runAsNobody([&] {
      qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
      Rig r;
      r.s.ConfigurationPath = path;
      if (!LoadConfiguration(r.s)) return false;
      auto boxes = std::make_shared<WritesWhileAsked>();
      // Replaced by a new file, as the folder's owner may.
      boxes->meanwhile.insert("Owner Would Change", [&] {
        PutFile(path + ".new", theirs);
        QFile::remove(path);
        QFile::rename(path + ".new", path);
      });
      boxes->first.insert("Owner Would Change", prompts::Answer::Yes);
      prompts::install(boxes);
      return !WriteConfigFile(r.s, true) && boxes->entries.size() == 2 &&
             boxes->entries[1].title == "Configuration Changed" && readFile(path) == theirs;
    }));
  }
}
