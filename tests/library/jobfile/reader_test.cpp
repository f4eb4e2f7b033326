/*
 * Exercises the job file reader. ParseJobFile turns bytes into a file record (Globals plus the
 * RoziRoruners list) and a list of faults. ReadOptions choose the policy, the start values, the
 * caller's checks of command names and filters, whether faults that matter to a save are reported,
 * and whether only the globals are read. ReadJobFile does the same from a path, adding a status
 * and an error text when the file cannot be read. Each fault carries its line, action, text,
 * reason, section and whether a save writes it back.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include "library/jobfile.h"
#include "testenv.h"
#include "unprivileged.h"

#include <sys/stat.h>

using namespace mvnz::jobfile;

namespace {

// Lines joined by CR LF, as the writer ends them.
QByteArray Lines(std::initializer_list<const char*> lines) {
  // Every line, the last one too, ends in CR LF, so Lines({"[J]"}) gives "[J]\r\n".
  QByteArray out;
  for (const char* l : lines) out += QByteArray(l) + "\r\n";
  return out;
}

// Defaults to the daemon policy. The tests that compare the two programs pass the manager policy
// themselves.
ReadResult Parse(const QByteArray& bytes, ReadPolicy policy = ReadPolicy::Daemon()) {
  ReadOptions o;
  o.policy = policy;
  return ParseJobFile(bytes, o);
}

// The one job of a file holding a [JOB] header and the given lines.
RoziRoruner JobWith(std::initializer_list<const char*> lines, QList<Fault>* faults = nullptr) {
  QByteArray bytes = "[JOB]\r\n";
  for (const char* l : lines) bytes += QByteArray(l) + "\r\n";
  const ReadResult r = Parse(bytes);
  if (faults) *faults = r.faults;
  // value(0) gives a fresh record when no job was read, so a failed count is reported without a
  // crash.
  EXPECT_EQ(r.file.RoziRoruners.size(), 1);
  return r.file.RoziRoruners.value(0);
}

}  // namespace

TEST(JobFileReader, KeysAnyCaseValuesWithEqualsAndMissingKeys) {
  // Key names match in any case. The value is everything after the first '=', so "a=b=c" and
  // "/x=y" keep their inner '=' signs.
  const RoziRoruner j = JobWith({"description=a=b=c", "SCANDIRECTORY=/in  ", "TrIgGeR=TIME",
                                 "Interval=", "MoveRejectedDirectory=/x=y"});
  EXPECT_EQ(j.Description, "a=b=c");
  EXPECT_EQ(j.ScanDirectory, "/in");  // blanks at the line's end are trimmed away
  EXPECT_EQ(j.Trigger, "TIME");
  // An '=' with nothing after it sets an empty value. It does not leave the field untouched.
  EXPECT_EQ(j.Interval, "");
  EXPECT_EQ(j.MoveRejectedDirectory, "/x=y");
  // Missing keys keep the fresh record's values; a missing RunDays is every day.
  EXPECT_EQ(j.RunDays, "1111111");
  // A fresh record starts with 0 for Enabled and StableTimer and with no commands.
  EXPECT_EQ(j.Enabled, 0);
  EXPECT_EQ(j.StableTimer, 0);
  EXPECT_TRUE(j.Commands.isEmpty());
  // An empty RunDays value falls back to every day, just as a missing one does.
  EXPECT_EQ(JobWith({"RunDays="}).RunDays, "1111111");
}

// "[configuration]" in lower case is still read as the globals section. Job names keep their
// written case, and jobs stay in file order.
TEST(JobFileReader, SectionNamesKeepTheirCaseAndOrder) {
  const ReadResult r = Parse(Lines({"[configuration]", "LogDirectory=/log", "[spool]",
                                    "Enabled=1", "[Second Job]", "Enabled=2"}));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.file.Globals.LogDirectory, "/log");
  ASSERT_EQ(r.file.RoziRoruners.size(), 2);
  EXPECT_EQ(r.file.RoziRoruners[0].Name, "spool");
  EXPECT_EQ(r.file.RoziRoruners[0].Enabled, 1);
  EXPECT_EQ(r.file.RoziRoruners[1].Name, "Second Job");
  EXPECT_EQ(r.file.RoziRoruners[1].Enabled, 2);
  EXPECT_TRUE(r.faults.isEmpty());
}

// Switch keys read the leading number. For example, "1abc" gives 1 and "abc" or "" give 0, and
// both "1.5" and "2.5" give 2. "99999" is out of range: the line is skipped with a single Skipped
// fault, and the start value 7 stays in place.
TEST(JobFileReader, SwitchValuesUnderEachPolicy) {
  struct Case {
    const char* value;
    std::optional<int> daemon;   // nullopt: the line is skipped
    std::optional<int> manager;
  } cases[] = {
      {"0", 0, 0},   {"1", 1, 1},       {"2", 2, 2},          {"3", 3, 3},
      {"-1", -1, -1},                  {"1abc", 1, 1},       {"abc", 0, 0},
      {"", 0, 0},    {"1.5", 2, 2},     {"2.5", 2, 2},        {"99999", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    for (const auto& [policy, expected] :
         {std::pair{ReadPolicy::Daemon(), c.daemon}, std::pair{ReadPolicy::Manager(), c.manager}}) {
      for (const char* key : {"EnableLogging", "AutoLogInternalCommands", "AutoStart"}) {
        ReadOptions o;
        o.policy = policy;
        o.startGlobals.EnableLogging = o.startGlobals.AutoLogInternalCommands =
            o.startGlobals.AutoStart = 7;  // a skipped line keeps this
        const QByteArray bytes = "[CONFIGURATION]\r\n" + QByteArray(key) + "=" + c.value + "\r\n";
        const ReadResult r = ParseJobFile(bytes, o);
        const GlobalSettings& g = r.file.Globals;
        // Picks the field that matches the key under test.
        const int got = QByteArray(key) == "EnableLogging" ? g.EnableLogging
                        : QByteArray(key) == "AutoStart"   ? g.AutoStart
                                                           : g.AutoLogInternalCommands;
        SCOPED_TRACE(std::string(key) + "=" + c.value);
        // value_or(7): a skipped line must leave the start value in place.
        EXPECT_EQ(got, expected.value_or(7));
        if (!expected) {
          ASSERT_EQ(r.faults.size(), 1);
          EXPECT_EQ(r.faults[0].action, FaultAction::Skipped);
        }
      }
    }
  }
}

// The daemon takes the leading number as written, so "9" gives 9 and "3x" gives 3. The manager
// turns a number outside its modes into 0 and keeps the text in AutoStartStateKept. NoTrayIcon is
// set only when AutoStart=1 comes before AutoStartState=4.
TEST(JobFileReader, AutoStartStateUnderEachPolicy) {
  struct Case {
    const char* lines;
    int daemon, manager;
    bool daemonNoTray;
    std::optional<QString> managerKept;  // a value the manager shows as no mode, kept as it stood
  } cases[] = {
      {"AutoStart=1\r\nAutoStartState=4", 4, 4, true, {}},
      {"AutoStartState=4\r\nAutoStart=1", 4, 4, false, {}},  // written order matters
      {"AutoStart=0\r\nAutoStartState=4", 4, 4, false, {}},
      {"AutoStartState=2", 2, 2, false, {}},
      {"AutoStartState=9", 9, 0, false, "9"},
      {"AutoStartState=", 0, 0, false, ""},
      {"AutoStartState=3x", 3, 0, false, "3x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const QByteArray bytes = "[CONFIGURATION]\r\n" + QByteArray(c.lines) + "\r\n";
    const ReadResult d = Parse(bytes, ReadPolicy::Daemon());
    EXPECT_EQ(d.file.Globals.AutoStartState, c.daemon);
    EXPECT_EQ(d.file.Globals.NoTrayIcon, c.daemonNoTray);
    // Only the manager keeps the text. The daemon never does.
    EXPECT_FALSE(d.file.Globals.AutoStartStateKept);
    const ReadResult m = Parse(bytes, ReadPolicy::Manager());
    EXPECT_EQ(m.file.Globals.AutoStartState, c.manager);
    EXPECT_EQ(m.file.Globals.AutoStartStateKept, c.managerKept);
    // A value the manager cannot show is kept silently and raises no fault.
    EXPECT_TRUE(m.faults.isEmpty());
  }
  // A later line holds: the kept text of an earlier one goes with it.
  const ReadResult again =
      Parse("[CONFIGURATION]\r\nAutoStartState=abc\r\nAutoStartState=2\r\n", ReadPolicy::Manager());
  // The later "2" replaces the "abc" read before it.
  EXPECT_EQ(again.file.Globals.AutoStartState, 2);
  EXPECT_FALSE(again.file.Globals.AutoStartStateKept);
}

// Boolean keys take True or False in any case, or a number where nonzero is true (for example -1).
// Other text, or nothing, skips the line. A number key with trailing text, such as "20s", is
// replaced by its number. A rounded value, such as 1.6 giving 2, is also replaced. Unknown keys,
// keys with blanks around the name and global keys inside a job are ignored. A line without '=' is
// skipped, and a ';' comment is silent.
TEST(JobFileReader, JobValuesByForm) {
  struct Case {
    const char* line;
    std::function<bool(const RoziRoruner&)> holds;
    std::optional<FaultAction> fault;
  } cases[] = {
      {"SkipRejected=True", [](auto& j) { return j.SkipRejected; }, {}},
      {"SkipRejected=fALSE", [](auto& j) { return !j.SkipRejected; }, {}},
      {"RemoveRejected=-1", [](auto& j) { return j.RemoveRejected; }, {}},
      {"MoveRejected=0", [](auto& j) { return !j.MoveRejected; }, {}},
      {"SkipRejected=yes", [](auto& j) { return !j.SkipRejected; }, FaultAction::Skipped},
      {"SkipRejected=", [](auto& j) { return !j.SkipRejected; }, FaultAction::Skipped},
      {"StableTimer=-1", [](auto& j) { return j.StableTimer == -1; }, {}},
      {"StableTimer=2.5", [](auto& j) { return j.StableTimer == 2.5; }, {}},
      {"StableTimer=20s", [](auto& j) { return j.StableTimer == 20; }, FaultAction::Replaced},
      {"Enabled=1", [](auto& j) { return j.Enabled == 1; }, {}},
      {"Enabled=7", [](auto& j) { return j.Enabled == 7; }, {}},
      {"IncludeSubdir=1.6", [](auto& j) { return j.IncludeSubdir == 2; }, FaultAction::Replaced},
      {"OldestFirst=40000", [](auto& j) { return j.OldestFirst == 0; }, FaultAction::Skipped},
      {"SingleFileHandling=1", [](auto& j) { return j.SingleFileHandling == 1; }, {}},
      {"Trigger=time", [](auto& j) { return j.Trigger == "time"; }, FaultAction::Kept},
      {"Enabeld=1", [](auto& j) { return j.Enabled == 0; }, FaultAction::Ignored},
      {"Enabled =1", [](auto& j) { return j.Enabled == 0; }, FaultAction::Ignored},
      {"  Enabled=1", [](auto& j) { return j.Enabled == 0; }, FaultAction::Ignored},
      {"LogDirectory=/x", [](auto&) { return true; }, FaultAction::Ignored},
      {"Enabled", [](auto& j) { return j.Enabled == 0; }, FaultAction::Skipped},
      {"; Enabled=1", [](auto& j) { return j.Enabled == 0; }, {}},
      {"Description=a]~[b", [](auto& j) { return j.Description == "a]~[b"; }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    QList<Fault> faults;
    const RoziRoruner j = JobWith({c.line}, &faults);
    EXPECT_TRUE(c.holds(j));
    if (c.fault) {
      ASSERT_EQ(faults.size(), 1);
      EXPECT_EQ(faults[0].action, *c.fault);
      EXPECT_EQ(faults[0].line, 2);
      EXPECT_EQ(faults[0].text, c.line);
    } else {
      // Prints the first unexpected reason so that a failure says which rule fired.
      EXPECT_TRUE(faults.isEmpty()) << faults.value(0).why.toStdString();
    }
  }
}

TEST(JobFileReader, BadLineIsSkippedAloneAndReportedOnce) {
  QList<Fault> faults;
  const RoziRoruner j =
      JobWith({"Trigger=FILE", "SkipRejected=yes", "RemoveRejected=True", "Enabled=1"}, &faults);
  EXPECT_EQ(j.Trigger, "FILE");
  EXPECT_TRUE(j.RemoveRejected);
  EXPECT_EQ(j.Enabled, 1);  // the keys after the bad line still count
  ASSERT_EQ(faults.size(), 1);
  // The message format is: WARNING, the section, the line, the action, then the line's text and
  // the reason, each in brackets.
  EXPECT_EQ(FaultMessage(faults[0]),
            "WARNING: Configuration section [JOB] line 3 skipped [SkipRejected=yes][not True, "
            "False or a number]");
}

// Which faults a save writes back as they stand, and the comments a saving reader asks
// about: the writer's own header and trailer lines are never reported.
TEST(JobFileReader, FaultsSayWhetherASaveWritesThemBack) {
  const QByteArray text =
      ";\r\n; Mervane Zuri - Configuration File\r\n; Mervane Zuri v1.2.3\r\n; mine\r\n"
      "[J]\r\nTrigger=time\r\nDescription=a]~[b\r\nCommand=]~[x\r\nCommand=Nope]~[y\r\n"
      "Enabled=1.5\r\n  ; indented\r\n;\r\n; End of Mervane Zuri - Configuration File\r\n";
  ReadOptions o;
  o.knownCommand = [](const QString& name) { return name != "Nope"; };
  const auto faults = [&](bool comments) {
    o.reportSaveChanges = comments;
    QList<std::pair<int, bool>> out;  // line, saved back
    for (const Fault& f : ParseJobFile(text, o).faults) out << std::make_pair(f.line, f.savedBack);
    return out;
  };
  // The command without a name is written back: the daemon ends the script there.
  const QList<std::pair<int, bool>> held = {{6, true}, {8, true}, {9, true}, {10, false}};
  EXPECT_EQ(faults(false), held);
  QList<std::pair<int, bool>> withComments = held;
  withComments.insert(0, {4, false});
  withComments.append({11, false});
  EXPECT_EQ(faults(true), withComments);
}

// A line that is not UTF-8 is read as Latin-1 by both programs; a save writes the same
// text in UTF-8, so a saving reader lists each such line it takes (a header, a value).
TEST(JobFileReader, ALineThatIsNotUtf8IsListedForASave) {
  const QByteArray text = "[J\xe9]\r\nDescription=caf\xe9\r\nEnabled=1\r\nFoo=\xff\r\n";
  for (const bool saving : {false, true}) {
    SCOPED_TRACE(saving);
    ReadOptions o;
    o.reportSaveChanges = saving;
    const ReadResult r = ParseJobFile(text, o);
    ASSERT_EQ(r.file.RoziRoruners.size(), 1);
    // Each \xe9 byte is decoded as Latin-1 é.
    EXPECT_EQ(r.file.RoziRoruners[0].Name, QString::fromLatin1("J\xe9"));
    EXPECT_EQ(r.file.RoziRoruners[0].Description, QString::fromLatin1("caf\xe9"));
    QStringList said;
    for (const Fault& f : r.faults) said << QString::number(f.line) + " " + f.why;
    const QString why = "not UTF-8, read as Latin-1 text, a save writes it in UTF-8";
    QStringList expected = {"1 " + why, "2 " + why, "4 unknown key"};
    // A reader that is not saving says only the unknown key.
    if (!saving) expected = {"4 unknown key"};
    EXPECT_EQ(said.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
  }
}

// A key that holds one value, set again later in its section: the earlier line is lost
// and said once, in file order; a later line
// that changed nothing loses nothing; repeatable keys and other jobs' keys are no repeat.
TEST(JobFileReader, AKeySetAgainReportsTheLineItReplaced) {
  const QByteArray text = Lines({
      "[CONFIGURATION]", "LogDirectory=/a", "[J]", "Description=first", "IncludeSubdir=1.0",
      "SkipRejected=True", "Constant=c1", "Constant=c2", "Command=Sleep]~[1", "Command=Sleep]~[2",
      "Description=second", "SkipRejected=yes", "IncludeSubdir=0", "[K]", "Description=other",
      "[configuration]", "LogDirectory=/b",  //
  });
  for (ReadPolicy policy : {ReadPolicy::Daemon(), ReadPolicy::Manager()}) {
    const ReadResult r = Parse(text, policy);
    QStringList said;
    for (const Fault& f : r.faults) {
      said << FaultText(f);
      // A save drops every one of these faults, so none of them is written back.
      EXPECT_FALSE(f.savedBack) << FaultText(f).toStdString();
    }
    EXPECT_EQ(said.join('\n').toStdString(),
              QStringList({
                  "section [J] line 4 ignored [Description=first][set again at line 11]",
                  "section [J] line 5 replaced [IncludeSubdir=1.0][read as 1, set again at line 13]",
                  "section [J] line 12 skipped [SkipRejected=yes][not True, False or a number]",
                  "section [CONFIGURATION] line 16 ignored [[configuration]][in a second "
                  "[CONFIGURATION] section, only the first is read]",
                  "section [CONFIGURATION] line 17 ignored [LogDirectory=/b][in a second "
                  "[CONFIGURATION] section, only the first is read]",
              }).join('\n').toStdString());
    EXPECT_EQ(r.file.Globals.LogDirectory, "/a");
    EXPECT_EQ(r.file.RoziRoruners[0].Description, "second");
    EXPECT_TRUE(r.file.RoziRoruners[0].SkipRejected);
    // Both Command lines are kept, since Command is a repeatable key.
    EXPECT_EQ(r.file.RoziRoruners[0].Commands.size(), 2);
    EXPECT_EQ(r.file.RoziRoruners[1].Description, "other");
  }
}

// Only the first [CONFIGURATION] holds the settings: every line of a later one (its
// header too) is passed over and said, in both programs, wherever it stands.
TEST(JobFileReader, ASecondConfigurationSectionIsPassedOver) {
  const QString why = "in a second [CONFIGURATION] section, only the first is read";
  const struct {
    const char* name;
    QByteArray text;
    QList<int> passedOver;
  } cases[] = {
      {"after the first",
       Lines({"[CONFIGURATION]", "AutoStart=1", "[CONFIGURATION]", "AutoStart=0"}),
       {3, 4}},
      {"after a RoziRoruner, other case, blank line",
       Lines({"[CONFIGURATION]", "AutoStart=1", "[J]", "Enabled=1", "[Configuration]", "",
              "AutoStart=0", "Unknown=1"}),
       {5, 7, 8}},
  };
  for (const auto& c : cases) {
    for (ReadPolicy policy : {ReadPolicy::Daemon(), ReadPolicy::Manager()}) {
      SCOPED_TRACE(c.name);
      const ReadResult r = Parse(c.text, policy);
      // AutoStart keeps the 1 from the first section.
      EXPECT_EQ(r.file.Globals.AutoStart, 1);
      QList<int> lines;
      for (const Fault& f : r.faults) {
        lines.append(f.line);
        EXPECT_EQ(f.action, FaultAction::Ignored);
        EXPECT_EQ(f.why, why);
      }
      EXPECT_EQ(lines, c.passedOver);
    }
  }
}

TEST(JobFileReader, ConstantsAndCommands) {
  QByteArray bytes = "[JOB]\r\n";
  for (int n = 1; n <= 16; ++n) bytes += "Constant=c" + QByteArray::number(n) + "\r\n";
  bytes += "Command=Relocate]~[/in]~[]~[x\r\n";
  bytes += "Command=!Erase\r\n";
  bytes += "Command=Sleep" + QByteArray("]~[p").repeated(31) + "\r\n";  // 31 parameters
  bytes += "Command=Sleep" + QByteArray("]~[p").repeated(30) + "\r\n";
  const ReadResult r = Parse(bytes);
  const RoziRoruner& j = r.file.RoziRoruners[0];
  // Local constants are numbered from 1, so index 0 stays empty.
  EXPECT_EQ(j.LocalConstants[0], "");
  EXPECT_EQ(j.LocalConstants[1], "c1");
  EXPECT_EQ(j.LocalConstants[15], "c15");
  ASSERT_EQ(j.Commands.size(), 3);
  EXPECT_EQ(j.Commands[0].Name, "Relocate");
  // Parameters split on "]~[" into Data from index 1. An empty part stays empty, and indices past
  // the last part are empty too.
  EXPECT_EQ(j.Commands[0].Data[1], "/in");
  EXPECT_EQ(j.Commands[0].Data[2], "");
  EXPECT_EQ(j.Commands[0].Data[3], "x");
  EXPECT_EQ(j.Commands[0].Data[4], "");
  // A leading '!' stays part of the command name.
  EXPECT_EQ(j.Commands[1].Name, "!Erase");
  EXPECT_EQ(j.Commands[2].Data[30], "p");
  ASSERT_EQ(r.faults.size(), 2);
  EXPECT_EQ(r.faults[0].why, "more than 15 constants");
  EXPECT_EQ(r.faults[0].line, 17);
  EXPECT_EQ(r.faults[1].why, "more than 30 parameters");
  EXPECT_EQ(r.faults[1].line, 20);
}

TEST(JobFileReader, GlobalConstantsAndStartValues) {
  ReadOptions o;
  // startGlobals supplies the values a key absent from the file keeps.
  o.startGlobals.LogDirectory = "/old";
  o.startGlobals.GlobalConstants[3] = "old3";
  o.startGlobals.ShowUnstableMessages = "0";
  const ReadResult r =
      ParseJobFile(Lines({"[CONFIGURATION]", "GlobalConstant=g1", "GlobalConstant=", "RoziRoruTitle=T"}), o);
  const GlobalSettings& g = r.file.Globals;
  EXPECT_EQ(g.LogDirectory, "/old");  // missing keys keep the previous value
  // GlobalConstant lines fill indices 1 and 2 in order, and the empty value still takes index 2.
  // Index 3 has no line and keeps "old3".
  EXPECT_EQ(g.GlobalConstants[1], "g1");
  EXPECT_EQ(g.GlobalConstants[2], "");
  EXPECT_EQ(g.GlobalConstants[3], "old3");
  EXPECT_EQ(g.RoziRoruTitle, "T");
  // The start value "0" turns the messages off.
  EXPECT_FALSE(ShowUnstableMessagesOn(g));
}

// The messages are on with no line, an empty value or "1", and off with "0" or any other text.
// has_value only tells whether a line was there.
TEST(JobFileReader, ShowUnstableMessages) {
  struct Case {
    const char* line;  // nullptr: no line
    bool on;
  } cases[] = {{nullptr, true}, {"ShowUnstableMessages=", true}, {"SHOWUNSTABLEMESSAGES=1", true},
               {"showunstablemessages=0", false}, {"ShowUnstableMessages=yes", false}};
  for (const Case& c : cases) {
    // A null case leaves an empty line in place of the key.
    const ReadResult r = Parse(Lines({"[CONFIGURATION]", c.line ? c.line : ""}));
    EXPECT_EQ(ShowUnstableMessagesOn(r.file.Globals), c.on) << (c.line ? c.line : "none");
    EXPECT_EQ(r.file.Globals.ShowUnstableMessages.has_value(), c.line != nullptr);
  }
}

// Lines may end in LF or CR LF. A CR that is not followed by LF stays in the value. Bytes that are
// not UTF-8 are read as Latin-1, so both encodings of "Grüße" give the same text.
TEST(JobFileReader, LineEndsAndEncodings) {
  struct Case {
    QByteArray bytes;
    QString description;
  } cases[] = {
      {"[J]\nDescription=lf\nEnabled=1", "lf"},
      {"[J]\r\nDescription=crlf\r\nEnabled=1\r\n", "crlf"},
      {"[J]\r\nDescription=a\rb\r\nEnabled=1\r\n", "a\rb"},  // a lone CR stays in the value
      {"[J]\r\nDescription=Gr\xc3\xbc\xc3\x9f" "e\r\nEnabled=1\r\n", QString::fromUtf8("Grüße")},
      {"[J]\r\nDescription=Gr\xfc\xdf" "e\r\nEnabled=1\r\n", QString::fromUtf8("Grüße")},  // Latin-1
  };
  for (const Case& c : cases) {
    const ReadResult r = Parse(c.bytes);
    ASSERT_EQ(r.file.RoziRoruners.size(), 1);
    EXPECT_EQ(r.file.RoziRoruners[0].Description, c.description);
    EXPECT_EQ(r.file.RoziRoruners[0].Enabled, 1);
  }
  // A Latin-1 line among UTF-8 lines: each line is decoded on its own.
  const ReadResult mixed = Parse("[J]\r\nDescription=\xe9\r\nScanDirectory=\xc3\xa9\r\n");
  EXPECT_EQ(mixed.file.RoziRoruners[0].Description, QString::fromUtf8("é"));
  EXPECT_EQ(mixed.file.RoziRoruners[0].ScanDirectory, QString::fromUtf8("é"));
  // The lone CR is reported: a save will refuse it.
  const ReadResult cr = Parse(cases[2].bytes);
  ASSERT_EQ(cr.faults.size(), 1);
  EXPECT_EQ(cr.faults[0].line, 2);
  EXPECT_EQ(cr.faults[0].action, FaultAction::Kept);
}

TEST(JobFileReader, HeadersThatDoNotParseAndNamesThatClash) {
  const ReadResult r = Parse(Lines({"Enabled=1", "[Spool", "Enabled=1", "[Other] ", "Enabled=1",
                                    "[SPOOL]", "Enabled=2", "[CONFIGURATION]", "LogDirectory=/a",
                                    "[Configuration]", "EnableLogging=1"}));
  ASSERT_EQ(r.file.RoziRoruners.size(), 3);
  EXPECT_EQ(r.file.RoziRoruners[0].Name, "Spool");
  EXPECT_EQ(r.file.RoziRoruners[0].Enabled, 1);
  EXPECT_EQ(r.file.RoziRoruners[1].Name, "Other");
  EXPECT_EQ(r.file.RoziRoruners[1].Enabled, 1);
  EXPECT_EQ(r.file.RoziRoruners[2].Name, "SPOOL");  // keeps its own content
  EXPECT_EQ(r.file.RoziRoruners[2].Enabled, 2);
  EXPECT_EQ(r.file.Globals.LogDirectory, "/a");
  EXPECT_EQ(r.file.Globals.EnableLogging, 0);  // only the first [CONFIGURATION] counts
  QList<int> lines;
  for (const Fault& f : r.faults) lines.append(f.line);
  // Each of these lines gives exactly one fault, in file order.
  EXPECT_EQ(lines, (QList<int>{1, 2, 4, 6, 10, 11}));
  EXPECT_EQ(FaultMessage(r.faults[0]),
            "WARNING: Configuration line 1 ignored [Enabled=1][outside a section]");
  EXPECT_EQ(FaultMessage(r.faults[1]),
            "WARNING: Configuration section [SPOOL] line 2 replaced [[Spool][header does not end "
            "in \"]\", read as [Spool]]");
}

TEST(JobFileReader, CallerChecksCommandsAndFilters) {
  ReadOptions o;
  // Only "Relocate" counts as known. "!Relocate" raises no fault, so the leading '!' is not part
  // of the checked name.
  o.knownCommand = [](const QString& name) { return name == "Relocate"; };
  // The callback returns empty text for a valid filter and the reason for one that is not.
  o.filterError = [](const QString& f) { return f == "(" ? QString("missing )") : QString(); };
  const ReadResult r = ParseJobFile(Lines({"[J]", "Command=Relocate", "Command=!Relocate",
                                           "Command=Relocat", "Command=", "InputFilter=(",
                                           "RejectFilter=x"}),
                                    o);
  // Unknown, nameless and '!' commands are all kept as written, even when a fault is raised.
  EXPECT_EQ(r.file.RoziRoruners[0].Commands.size(), 4);  // kept as written
  EXPECT_EQ(r.file.RoziRoruners[0].InputFilter, "(");
  ASSERT_EQ(r.faults.size(), 3);
  EXPECT_EQ(r.faults[0].line, 4);
  EXPECT_EQ(r.faults[0].why, "no module provides [Relocat]");
  EXPECT_EQ(r.faults[1].line, 5);
  EXPECT_EQ(r.faults[2].line, 6);
  EXPECT_EQ(r.faults[2].why, "missing )");
}

TEST(JobFileReader, SizesFromNothingToThousands) {
  // Empty input gives no jobs. A bare header gives one job with no commands.
  EXPECT_TRUE(Parse("").file.RoziRoruners.isEmpty());
  EXPECT_TRUE(Parse("[J]\r\n").file.RoziRoruners[0].Commands.isEmpty());

  QByteArray many = "[J]\r\n";
  for (int i = 0; i < 200; ++i) many += "Command=C" + QByteArray::number(i) + "]~[p\r\n";
  const RoziRoruner j = Parse(many).file.RoziRoruners[0];
  ASSERT_EQ(j.Commands.size(), 200);
  EXPECT_EQ(j.Commands[199].Name, "C199");

  QByteArray sections;
  // Three thousand sections, each followed by a blank line, to show that size alone raises no
  // fault.
  for (int i = 0; i < 3000; ++i)
    sections += "[Job" + QByteArray::number(i) + "]\r\nEnabled=1\r\nCommand=C]~[" +
                QByteArray::number(i) + "\r\n\r\n";
  const ReadResult r = Parse(sections);
  ASSERT_EQ(r.file.RoziRoruners.size(), 3000);
  EXPECT_EQ(r.file.RoziRoruners[2999].Name, "Job2999");
  EXPECT_EQ(r.file.RoziRoruners[2999].Commands[0].Data[1], "2999");
  EXPECT_TRUE(r.faults.isEmpty());
}

TEST(JobFileReader, FileThatCannotBeReadIsAnError) {
  const QString dir = mvnz::test::makeDir("cfg");
  // A pipe is refused at once: it is opened without waiting for a writer.
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/pipe.ini").constData(), 0644), 0);
  struct Case {
    QString path;
    // An empty path counts as missing, like a path with no file. A folder and a fifo count as
    // unreadable.
    ReadStatus status;
  } cases[] = {
      {dir + "/none.ini", ReadStatus::Missing},
      {"", ReadStatus::Missing},
      {dir, ReadStatus::Unreadable},  // a folder
      {dir + "/pipe.ini", ReadStatus::Unreadable},
  };
  for (const Case& c : cases) {
    const ReadResult r = ReadJobFile(c.path);
    EXPECT_EQ(r.status, c.status) << c.path.toStdString();
    EXPECT_FALSE(r.ok());
    // Every failed read gives an error text.
    EXPECT_FALSE(r.error.isEmpty());
  }
  QFile f(dir + "/ok.ini");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[J]\r\nEnabled=1\r\n");
  f.close();
  const ReadResult ok = ReadJobFile(dir + "/ok.ini");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.file.RoziRoruners[0].Enabled, 1);

  // No read permission: an error, never an empty configuration.
  ASSERT_EQ(::chmod(QFile::encodeName(dir + "/ok.ini").constData(), 0), 0);
  EXPECT_TRUE(mvnz::test::RunUnprivileged([&] {
    const ReadResult r = ReadJobFile(dir + "/ok.ini");
    // The error must name the file that could not be read.
    return r.status == ReadStatus::Unreadable && r.error.contains("ok.ini");
  }));
}

// A file is read in pieces of 64 KiB: a line cut by a piece's end (between CR and LF,
// inside a UTF-8 character, inside a command, right after a LF) reads as the whole file
// read at once; reading only the global settings gives the same settings.
TEST(JobFileReader, FileReadInPiecesReadsAsAWhole) {
  constexpr qsizetype kPiece = 64 * 1024;
  const struct {
    const char* what;
    QByteArray line;  // the line that stands across the end of the first piece
    qsizetype cut;    // bytes of it that fall into the first piece
  } cases[] = {
      {"between CR and LF", "Description=crlf\r\n", 17},
      {"inside a UTF-8 character", "Description=caf\xc3\xa9 au lait\r\n", 16},
      {"inside a command", "Command=Relocate]~[/in]~[]~[/out\r\n", 20},
      {"right after the LF", "Description=next\r\n", 18},
      {"a lone CR kept in the text", "Description=a\rb\r\n", 14},
  };
  const QString dir = mvnz::test::makeDir("pieces");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first three lines plus a filler comment line are sized so that exactly c.cut bytes of
    // c.line fit in the first piece. For example, cut 17 of "Description=crlf\r\n" puts the CR in
    // the first piece and the LF in the second.
    QByteArray bytes = "[CONFIGURATION]\r\nLogDirectory=/logs\r\n[JOB]\r\n;";
    // The -2 leaves room for the CR LF that ends the filler line.
    bytes += QByteArray(kPiece - c.cut - bytes.size() - 2, 'x') + "\r\n";
    ASSERT_EQ(bytes.size() + c.cut, kPiece);
    bytes += c.line;
    // Two thousand commands carry the job well past the first piece.
    for (int i = 0; i < 2000; ++i) bytes += "Command=C]~[" + QByteArray::number(i) + "\r\n";
    // A [Second] job, then a second globals section whose last line has no line end.
    bytes += "[Second]\r\nAutoStart=1\r\n[CONFIGURATION]\r\nAutoStart=1\r\nEnableLogging=7";
    const QString path = dir + QString("/%1.ini").arg(n++);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    const ReadResult whole = Parse(bytes);
    const ReadResult read = ReadJobFile(path);
    ASSERT_TRUE(read.ok());
    // Reading in pieces must give the same file and the same faults as parsing the whole text at
    // once.
    EXPECT_TRUE(read.file == whole.file);
    EXPECT_EQ(read.faults, whole.faults);
    ASSERT_EQ(read.file.RoziRoruners.size(), 2);
    EXPECT_EQ(read.file.RoziRoruners[0].Commands.last().Data[1], "1999");
    // The last line, which has no line end, is read too: passed over in its second
    // [CONFIGURATION], and said.
    ASSERT_FALSE(read.faults.isEmpty());
    EXPECT_EQ(read.faults.last().text, "EnableLogging=7");

    ReadOptions globalsOnly;
    globalsOnly.globalsOnly = true;
    // Reading only the globals must give the same globals and no jobs.
    const ReadResult globals = ReadJobFile(path, globalsOnly);
    EXPECT_TRUE(globals.file.Globals == whole.file.Globals);
    EXPECT_TRUE(globals.file.RoziRoruners.isEmpty());
    QList<Fault> globalFaults;  // the second [CONFIGURATION] header is said in both
    // Only faults in the CONFIGURATION section are expected from a read of the globals alone.
    for (const Fault& f : whole.faults)
      if (f.section == "CONFIGURATION") globalFaults << f;
    EXPECT_EQ(globals.faults, globalFaults);
    EXPECT_FALSE(globalFaults.isEmpty());
  }
}
