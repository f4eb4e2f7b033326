// The keys of the configuration file, in the order the writer puts them. The reader,
// the writer and the generated reference all work from this one table.
#include "jobfile_internal.h"

#include <QLocale>

#include "library/numbers.h"

namespace mvnz::jobfile {

namespace {

using enum SectionKind;
using enum ValueForm;

// The daemon takes a relative path from its working folder, as the system calls do.
#define MVNZ_RELATIVE_PATH \
  "; a relative path is taken from the folder the daemon was started in (\"/\" for a service)"

// The reader builds a per-section index of this table keyed by the upper-cased key name, so two
// keys of one section must differ by more than case, or the later entry hides the earlier one. The
// last entry before the description is the default a reference shows; "no line" there means the
// writer leaves the key out.
constexpr KeySpec kKeys[] = {
    {Global, Field::RoziRoruTitle, "RoziRoruTitle", TrimmedText, "text", "",
     "caption of the daemon's main window; an empty value keeps the built-in caption"},
    {Global, Field::LogDirectory, "LogDirectory", Text, "folder path" MVNZ_RELATIVE_PATH, "",
     "folder of the log files, made when missing; each day's lines go into its yyyy/mm/dd "
     "subfolder: the daemon's own to System.log, each RoziRoruner's to FS, its number, \"_\" "
     "and its name (FS1_Inbox.log for a first RoziRoruner named Inbox)"},
    {Global, Field::EnableLogging, "EnableLogging", Switch, "0 or 1", "0",
     "1 writes log files into LogDirectory; without log files (0, or no LogDirectory) the "
     "warnings of a load go to stderr"},
    {Global, Field::AutoLogInternalCommands, "AutoLogInternalCommands", Switch, "0 or 1", "0",
     "1 logs every built-in command the daemon runs"},
    {Global, Field::InitialGlobalsValue, "InitialGlobalsValue", Text, "text", "",
     "value of the global variables <GV1> to <GV15> after every load"},
    {Global, Field::GlobalConstant, "GlobalConstant", Constant, "text, 15 lines", "",
     "global constants <GC1> to <GC15>, one line each in order"},
    {Global, Field::AutoStart, "AutoStart", Switch, "0 or 1", "0",
     "1 starts processing when the daemon starts, in the run mode AutoStartState gives; without "
     "it nothing runs: the daemon loads and waits, stopped, until it is started from its window "
     "or tray icon (headless, it never is)"},
    {Global, Field::AutoStartState, "AutoStartState", RunMode,
     "1 normal window, 2 notification area, 3 service, 4 hidden", "no line",
     "how the daemon shows itself when it starts; 4 with AutoStart=1 hides the tray icon; with "
     "another value, or none, AutoStart=1 starts nothing"},
    {Global, Field::ShowUnstableMessages, "ShowUnstableMessages", Optional, "1 or 0", "1",
     "1 (or empty) logs files that are not yet stable; written back only when present"},
    {Job, Field::Trigger, "Trigger", TrimmedText, "FILE or TIME", "",
     "FILE scans the folder, TIME runs the script on schedule"},
    {Job, Field::RunDays, "RunDays", TrimmedText, "seven characters 0/1, Monday first",
     "1111111", "days on which the job may run"},
    {Job, Field::Description, "Description", TrimmedText, "text", "", "free text"},
    {Job, Field::ScanDirectory, "ScanDirectory", TrimmedText,
     "folder path, tokens allowed" MVNZ_RELATIVE_PATH, "",
     "the hot folder; names beginning with \".\" are never listed, in subfolders neither"},
    {Job, Field::IncludeSubdir, "IncludeSubdir", Integer, "0 or 1", "0",
     "1 scans subfolders too"},
    {Job, Field::OldestFirst, "OldestFirst", Integer, "0 or 1", "0",
     "1 handles files oldest first"},
    {Job, Field::InputFilter, "InputFilter", TrimmedText,
     "regular expressions separated by `;`", "",
     "file names the job takes. Every `*` is removed first; then each pattern is looked for "
     "anywhere in the name, case-sensitive, unless anchored: `*.pdf` takes `scan.pdf.part` but "
     "not `SCAN.PDF`, `\\.pdf$` only names ending in `.pdf`. `*` or `*.*` alone takes every "
     "name; an empty filter takes none"},
    {Job, Field::RejectFilter, "RejectFilter", TrimmedText,
     "regular expressions separated by `;`", "",
     "file names the job rejects, by the rules of InputFilter; a name both filters take is "
     "rejected. `.` alone rejects every name that InputFilter does not take (with "
     "InputFilter `.` too, every name). SkipRejected, RemoveRejected or MoveRejected says what "
     "becomes of a rejected file"},
    {Job, Field::SkipRejected, "SkipRejected", Boolean, "True or False", "False",
     "rejected files stay where they are"},
    {Job, Field::RemoveRejected, "RemoveRejected", Boolean, "True or False", "False",
     "rejected files are deleted"},
    {Job, Field::MoveRejected, "MoveRejected", Boolean, "True or False", "False",
     "rejected files are moved to MoveRejectedDirectory"},
    {Job, Field::MoveRejectedDirectory, "MoveRejectedDirectory", Text,
     "folder path, tokens allowed" MVNZ_RELATIVE_PATH, "", "target folder of rejected files"},
    {Job, Field::Interval, "Interval", TrimmedText,
     "seconds, *ON-STARTUP*, dd-mm-yyyy, hh:mm, dd-mm-yyyy hh:mm, or a token", "",
     "the schedule"},
    {Job, Field::StableTimer, "StableTimer", Number, "seconds; -1 = no wait", "0",
     "how long a file must stay unchanged before it is handled"},
    {Job, Field::SingleFileHandling, "SingleFileHandling", Integer, "0 or 1", "0",
     "1 handles only the first free file per cycle"},
    {Job, Field::InitialLocalsValue, "InitialLocalsValue", TrimmedText, "text", "",
     "value given to the local variables <LV1> to <LV11> each time processing starts; "
     "<LV12> to <LV15> start empty and keep their values across a stop and start"},
    {Job, Field::Command, "Command", ValueForm::Command,
     "name]~[parameter 1]~[...]~[parameter 30", "",
     "one command of the script per line, in order; a leading ! disables it"},
    {Job, Field::Constant, "Constant", ValueForm::Constant, "text, 15 lines", "",
     "local constants <LC1> to <LC15>, one line each in order"},
    {Job, Field::Enabled, "Enabled", Integer, "1 enabled, 0 disabled, other standby", "0",
     "whether the daemon runs the job"},
};

#undef MVNZ_RELATIVE_PATH

}  // namespace

// The span views the static table, which lives for the whole program; the reader's key index holds
// pointers straight into it.
std::span<const KeySpec> Keys() { return kKeys; }

// Gives the reference's note on how a value of a number-like form is read; text forms get "". For
// example, a Switch line "EnableLogging=true" has no leading number, so it reads as 0.
const char* FormReading(ValueForm form) {
  switch (form) {
    case Switch:
      return "the leading number is read, so other text (\"true\" too) is 0";
    case Integer:
      return "the leading number is read, rounded to a whole number; other text is 0";
    case Boolean:
      return "in any case, or a number (0 False, any other True); other text, an empty value "
             "too, skips the line";
    case Number:
      return "the leading number is read; other text is 0";
    default:
      return "";
  }
}

// The setting is on when the line is absent, empty, or exactly "1"; any other text is off. The
// reader keeps the value without the blanks at the line's end but with those after "=", so
// "ShowUnstableMessages= 1" holds " 1" and turns it off.
bool ShowUnstableMessagesOn(const GlobalSettings& g) {
  return !g.ShowUnstableMessages || g.ShowUnstableMessages->isEmpty() ||
         *g.ShowUnstableMessages == QLatin1String("1");
}

// The reader keeps a trimmed-text value only when it began with a blank. Only a value equal to
// that kept text is written with its blanks; any other value is trimmed. For example, RunDays read
// as " 1111100" and left unchanged is written back as " 1111100". If it was changed to "1111100 ",
// no kept text matches, so "1111100" is written.
QStringView WrittenText(const KeptTexts& kept, Field field, const QString& value) {
  for (const KeptText& k : kept)
    if (k.field == field && k.text == value) return value;
  return TrimBlanks(value);
}

// A nonzero mode, or no kept text, is returned as it stands. Only when a mode outside "1" to "4"
// was kept as text (AutoStartState 0) is that text's leading number used. For example, kept "3x"
// gives 3, and kept "x" gives 0.
int DaemonStartMode(const GlobalSettings& g) {
  if (g.AutoStartState != 0 || !g.AutoStartStateKept) return g.AutoStartState;
  return LeadingInt16(*g.AutoStartStateKept).value_or(0);
}

// The reader's ApplyGlobal writes through this pointer, without a check, for every global key it
// does not handle by form. RoziRoruTitle, LogDirectory and InitialGlobalsValue are exactly the
// keys left, so a new global text key must be added here.
QString* GlobalText(GlobalSettings& g, Field f) {
  switch (f) {
    case Field::RoziRoruTitle: return &g.RoziRoruTitle;
    case Field::LogDirectory: return &g.LogDirectory;
    case Field::InitialGlobalsValue: return &g.InitialGlobalsValue;
    default: return nullptr;
  }
}

// ApplyJob writes through this pointer, unchecked, for every job key that is not Integer, Boolean,
// Number, Constant or Command. These nine fields are all such keys in the table; a new text key
// belongs here too.
QString* JobText(RoziRoruner& r, Field f) {
  switch (f) {
    case Field::Trigger: return &r.Trigger;
    case Field::RunDays: return &r.RunDays;
    case Field::Description: return &r.Description;
    case Field::ScanDirectory: return &r.ScanDirectory;
    case Field::InputFilter: return &r.InputFilter;
    case Field::RejectFilter: return &r.RejectFilter;
    case Field::MoveRejectedDirectory: return &r.MoveRejectedDirectory;
    case Field::Interval: return &r.Interval;
    case Field::InitialLocalsValue: return &r.InitialLocalsValue;
    default: return nullptr;
  }
}

// Only the Switch-form global keys are listed. SwitchValue dereferences the result unchecked, so
// it may only be asked for these three fields.
int* SwitchField(GlobalSettings& g, Field f) {
  switch (f) {
    case Field::EnableLogging: return &g.EnableLogging;
    case Field::AutoLogInternalCommands: return &g.AutoLogInternalCommands;
    case Field::AutoStart: return &g.AutoStart;
    default: return nullptr;
  }
}

// These are the Integer-form job keys. The reader stores each one's leading number here and
// reports the line when the number's text differs from what QString::number gives.
int* JobInteger(RoziRoruner& r, Field f) {
  switch (f) {
    case Field::IncludeSubdir: return &r.IncludeSubdir;
    case Field::OldestFirst: return &r.OldestFirst;
    case Field::SingleFileHandling: return &r.SingleFileHandling;
    case Field::Enabled: return &r.Enabled;
    default: return nullptr;
  }
}

// These are the Boolean-form job keys. The reader stores a parsed True or False here; a value it
// cannot parse leaves the field as it was.
bool* JobBoolean(RoziRoruner& r, Field f) {
  switch (f) {
    case Field::SkipRejected: return &r.SkipRejected;
    case Field::RemoveRejected: return &r.RemoveRejected;
    case Field::MoveRejected: return &r.MoveRejected;
    default: return nullptr;
  }
}

// The reader compares a StableTimer value's text with this form and reports the line as "read as"
// when they differ. For example, "20.0" reads as 20 and is written "20", so the line is reported.
QString NumberText(double v) {
  // QString::number never uses the locale; 'f' with the shortest precision gives the
  // fewest digits that read back as the same double.
  return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

}  // namespace mvnz::jobfile
