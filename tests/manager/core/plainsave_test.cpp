// A plain open and save in the manager changes nothing the daemon does: each hand-written
// form of a key is read by the daemon, opened and saved through the manager's own load
// and save, and read by the daemon again; the values the daemon holds must be the same.
// What the save spells otherwise although the daemon reads it alike is in the load
// report ("read as ...").
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>

#include "daemon/config.h"
#include "engine/schedules.h"
#include "fixture.h"
#include "manager/filecommands.h"
#include "manager/session.h"
#include "platform/prompts.h"

using namespace mvnz;
using namespace mvnz::test;

namespace {

// A file holding every key the manager writes, so that no key takes the manager's
// design value; the case's lines go at the end of [CONFIGURATION], of the job, or after it.
QByteArray File(const char* global, const char* job, const char* after) {
  QByteArray text =
      "[CONFIGURATION]\r\nRoziRoruTitle=Title\r\nLogDirectory=\r\nEnableLogging=0\r\n"
      "AutoLogInternalCommands=1\r\nInitialGlobalsValue=\r\nAutoStart=0\r\nAutoStartState=1\r\n";
  text += global;
  text +=
      "\r\n[Job]\r\nTrigger=FILE\r\nRunDays=1111111\r\nDescription=job\r\nScanDirectory=/in\r\n"
      "IncludeSubdir=0\r\nOldestFirst=0\r\nInputFilter=.\r\nRejectFilter=\r\nSkipRejected=True\r\n"
      "RemoveRejected=False\r\nMoveRejected=False\r\nMoveRejectedDirectory=\r\nInterval=30\r\n"
      "StableTimer=20\r\nSingleFileHandling=0\r\nInitialLocalsValue=0\r\nCommand=Sleep]~[1\r\n"
      "Enabled=1\r\n";
  text += job;
  text += "\r\n";
  text += after;
  return text;
}

QString Shown(const QString& s) { return QLatin1Char('<') + s + QLatin1Char('>'); }

// Everything of the file the daemon holds after reading it, one value a line, each
// value between angle brackets so that blanks show; also the days each job runs on.
std::string DaemonView(const QString& path) {
  mvnd::Daemon d;
  d.settings.ConfigPath = path;
  mvnd::ReloadConfiguration(d);
  const mvnd::Settings& s = d.settings;
  QStringList v = {"caption " + Shown(d.view.MainCaption),
                   "LogDirectory " + Shown(s.LogDirectory),
                   QString("EnableLogging %1").arg(s.EnableLogging),
                   QString("AutoLogInternalCommands %1").arg(s.AutoLogInternalCommands),
                   "InitialGlobalsValue " + Shown(s.InitialGlobalsValue),
                   QString("ShowUnstableMessages %1").arg(s.ShowUnstableMessages),
                   QString("AutoStart %1 state %2 no tray icon %3")
                       .arg(s.AutoStartEnabled)
                       .arg(s.AutoStartState)
                       .arg(s.NoTrayIcon)};
  for (int n = 1; n <= 15; ++n) v << QString("GlobalConstant %1 ").arg(n) + Shown(s.GlobalConstants[n]);
  for (const mvnd::RoziRoruner& r : d.jobs.RoziRoruners) {
    v << "[" + r.Name + "]" << "Trigger " + Shown(r.Trigger) << "RunDays " + Shown(r.RunDays)
      << "Description " + Shown(r.Description) << "ScanDirectory " + Shown(r.ScanDirectory)
      << "InputFilter " + Shown(r.InputFilter) << "RejectFilter " + Shown(r.RejectFilter)
      << "MoveRejectedDirectory " + Shown(r.MoveRejectedDirectory) << "Interval " + Shown(r.Interval)
      << "InitialLocalsValue " + Shown(r.InitialLocalsValue)
      << QString("switches %1 %2 %3 %4 rejected %5 %6 %7 stable %8")
             .arg(r.IncludeSubdir)
             .arg(r.OldestFirst)
             .arg(r.SingleFileHandling)
             .arg(r.Enabled)
             .arg(r.SkipRejected)
             .arg(r.RemoveRejected)
             .arg(r.MoveRejected)
             .arg(r.StableTimer);
    QString days;
    for (int n = 0; n < 7; ++n)  // Monday 1 January 2024 to Sunday
      days += engine::IsRunDay(r, QDate(2024, 1, 1 + n)) ? QLatin1Char('1') : QLatin1Char('0');
    v << "runs on " + days;
    for (const jobfile::CommandEntry& c : r.Commands) {
      QStringList params = c.Data.toList().mid(1);
      while (!params.isEmpty() && params.last().isEmpty()) params.removeLast();
      v << "Command " + Shown(c.Name) + " " + Shown(params.join("|"));
    }
    for (int n = 1; n <= 15; ++n) v << QString("Constant %1 ").arg(n) + Shown(r.LocalConstants[n]);
  }
  return v.join('\n').toStdString();
}

struct Saved {
  bool ok = false;
  QStringList report;  // the load report's lines
};

// Opens the file in the manager and saves it, as Ctrl+S does.
Saved OpenAndSave(const QString& path) {
  auto boxes = std::make_shared<prompts::Recorder>();
  boxes->answer = prompts::Answer::Yes;
  prompts::install(boxes);
  manager::Session s;
  s.ConfigurationPath = path;
  Saved out;
  EXPECT_TRUE(manager::LoadConfiguration(s));
  for (const jobfile::Fault& f : s.lastLoad().passedOver) out.report << jobfile::FaultText(f);
  out.ok = manager::WriteConfigFile(s, true);
  prompts::install(nullptr);
  return out;
}

}  // namespace

TEST(PlainSave, TheDaemonDoesWhatItDidBefore) {
  const struct Case {
    const char* global = "";
    const char* job = "";
    const char* after = "";
    const char* reported = nullptr;  // a load report line holds this
  } cases[] = {
      // Blanks after "=": part of the value for both programs, kept by the save.
      {.job = "RunDays= 1111110\r\n"},
      {.job = "Description=  desc = with eq  \r\n", .reported = R"(read as "  desc = with eq")"},
      {.job = "ScanDirectory= /in\r\n"},
      {.job = "InputFilter= \\.pdf$\r\n"},
      {.job = "RejectFilter= x\r\n"},
      {.job = "Interval= 12:00\r\n"},
      {.job = "InitialLocalsValue= lv\r\n"},
      {.job = "Trigger= FILE\r\n"},
      {.job = "MoveRejectedDirectory= /rej\r\n"},
      {.global = "RoziRoruTitle= Plant\r\n"},
      {.global = "LogDirectory= logs\r\n"},
      {.global = "InitialGlobalsValue= iv \r\n", .reported = R"(read as " iv")"},
      {.job = "Constant= c\r\nConstant=\tt\r\n"},
      {.job = "Command= Sleep]~[1\r\nCommand=Sleep ]~[2\r\nCommand=!]~[3\r\n"},
      // Blanks at a line's end: dropped by both readers, and by the save, which says so.
      {.global = "GlobalConstant=trail \r\n", .reported = R"(read as "trail")"},
      {.job = "RunDays=1111110 \r\n", .reported = R"(read as "1111110")"},
      {.job = "Enabled=1 \r\n", .reported = R"(read as "1")"},
      {.job = "Command=Sleep]~[5 \r\n", .reported = R"(read as "Sleep]~[5")"},
      {.global = "ShowUnstableMessages=0 \r\n", .reported = R"(read as "0")"},
      // Numbers and Booleans in other spellings.
      {.job = "IncludeSubdir= 1\r\nOldestFirst=1.5\r\n", .reported = "read as 1"},
      {.job = "StableTimer= 2.50\r\n", .reported = "read as 2.5"},
      {.job = "SkipRejected=1\r\nRemoveRejected=true\r\n", .reported = "read as True"},
      {.job = "SkipRejected= True\r\nMoveRejected=yes\r\n"},
      {.job = "Enabled=2\r\n"},
      {.global = "EnableLogging=3\r\nAutoLogInternalCommands=7\r\nAutoStart=5\r\n"},
      {.global = "EnableLogging=-1\r\nAutoStart=1\r\nAutoStartState=9\r\n"},
      {.global = "AutoStart=1\r\nAutoStartState=4\r\n"},
      // The hidden mode before AutoStart=1 leaves the tray icon shown; the order stays.
      {.global = "AutoStartState=4\r\nAutoStart=1\r\n"},
      {.global = "AutoStartState= 4\r\nAutoStart=1\r\n"},
      {.global = "showunstablemessages= 0\r\nAUTOSTART=1\r\n"},
      // Key case, duplicates, blanks before a key or "=", tabs, other sections' keys.
      {.job = "description=lower\r\nENABLED=1\r\n"},
      {.job = "Description=first\r\nDescription= second\r\n", .reported = "set again"},
      {.job = "  Enabled=0\r\nDescription =x\r\n\tEnabled=0\r\nAutoStart=1\r\n"},
      {.job = "Description=\tt\t\r\nInterval=\t30\r\n"},
      {.global = "Trigger=TIME\r\nGlobalConstant=a\r\nGlobalConstant=a\r\n"},
      // A command without a name ends the script there; the save keeps it.
      {.job = "Command=]~[x\r\nCommand=Sleep]~[2\r\ncommand=Sleep\r\n"},
      // Headers as a hand writes them.
      {.after = "[second] \r\nEnabled=1\r\n[job3\r\nDescription= d\r\n"},
      {.after = "[CONFIGURATION]\r\nAutoStart=1\r\n"},
      {.job = "Constant=1\r\nConstant=2\r\nConstant=3\r\nConstant=4\r\nConstant=5\r\nConstant=6\r\n"
              "Constant=7\r\nConstant=8\r\nConstant=9\r\nConstant=10\r\nConstant=11\r\nConstant=12\r\n"
              "Constant=13\r\nConstant=14\r\nConstant=15\r\nConstant=16\r\n"},
  };
  const QString path = rootDir() + "/MVNZuri.ini";
  for (const Case& c : cases) {
    const QByteArray bytes = File(c.global, c.job, c.after);
    SCOPED_TRACE(bytes.toStdString());
    ASSERT_NO_FATAL_FAILURE(PutFile(path, bytes));
    const std::string before = DaemonView(path);
    const Saved saved = OpenAndSave(path);
    EXPECT_TRUE(saved.ok);
    EXPECT_EQ(DaemonView(path), before);
    if (c.reported)
      EXPECT_TRUE(saved.report.join('\n').contains(QString::fromUtf8(c.reported))) << saved.report.join('\n').toStdString();
  }
}
