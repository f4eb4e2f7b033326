/*
 * Holds the fixed catalogue of script commands and what their parameters mean, and answers lookups
 * on it. kCommands lists the six built-in commands first and the plug-in commands after them, each
 * row pointing at its own parameter table; BuiltIns and PluginCommands are the two slices cut at
 * kBuiltInCount. Name lookups scan the rows ignoring case, and a built-in's enum value is its row
 * index plus one, which Of, ModuleTableName and IconIndex rely on.
 */
#include "library/catalogue.h"

namespace mvnz::catalogue {
namespace {

// Shared descriptions of accepted values, reused by rows of several tables below.
constexpr const char* kOption = "\"True\" or \"False\"";
constexpr const char* kCheck = "\"1\" ticked, \"0\" clear";
constexpr const char* kPath = "a path; tokens allowed";

namespace p = param;

// Each parameter row gives the key, what the parameter means and the values it accepts, in that
// order.
constexpr Parameter kErrorAction[] = {
    {p::ErrorAction::Fork, "fork to another RoziRoruner (not acted on by the daemon)", kOption},
    {p::ErrorAction::ForkTo, "the RoziRoruner to fork to (not read by the daemon)", "a name"},
    {p::ErrorAction::Delete, "delete the file", kOption},
    {p::ErrorAction::Move, "move the file", kOption},
    {p::ErrorAction::MoveFolder, "destination folder of the move", kPath},
    {p::ErrorAction::Abort, "abort the command script", kOption},
    {p::ErrorAction::Resume, "resume the command script after the error", kCheck},
    {p::ErrorAction::CommandsOnly, "commands only (not read by the daemon)", kCheck},
    {p::ErrorAction::Stop, "stop the daemon", kOption},
};
constexpr Parameter kLoadConfig[] = {
    {p::LoadConfig::File, "the configuration file to switch to", kPath},
};
// One parameter carries both the unit letter and its value, e.g. "M,30" as letter M and value 30.
constexpr Parameter kReschedule[] = {
    {p::Reschedule::Request, "the next run: a letter, a comma and a value",
     "I (now + seconds), M, H, D, W, N (now + minutes, hours, days, weeks, months), "
     "T (tomorrow at hh:mm), S (a date and time), e.g. \"M,30\"; tokens allowed"},
};
constexpr Parameter kComment[] = {
    {p::Comment::Text, "the comment text", "any text"},
};
constexpr Parameter kTransfer[] = {
    {p::Transfer::Source, "source file, full path and file name", kPath},
    {p::Transfer::Destination, "destination file, full path and file name", kPath},
    {p::Transfer::Overwrite, "overwrite an existing destination", kCheck},
    {p::Transfer::CreateFolders, "create missing folders of the destination", kCheck},
};
constexpr Parameter kErase[] = {
    {p::Erase::File, "the file, full path and file name", kPath},
    {p::Erase::EmptyOnly, "only when the file is empty", kCheck},
    {p::Erase::Recycle, "into the trash instead of deleting", kCheck},
};
constexpr Parameter kScour[] = {
    {p::Scour::Days, "minimum age in days", "a whole number from 1 up"},
    {p::Scour::File, "the file, full path and file name", kPath},
};
constexpr Parameter kFolder[] = {
    {p::Folder::Path, "the folder path", kPath},
};
constexpr Parameter kAssignValue[] = {
    {p::AssignValue::Scope, "which variables", "\"Local\" (<LVn>) or \"Global\" (<GVn>)"},
    {p::AssignValue::Number, "the variable number", "1 to 15"},
    {p::AssignValue::Function, "the function",
     "InitVariable, StringLength, TrimString, UpperCase, LowerCase, ReplaceSpace, StripChar, "
     "Add, Subtract, Multiply, Divide, SubString, FindString, ReplaceChar, ReplaceString"},
    {p::AssignValue::Data1, "first operand", "text; tokens allowed"},
    {p::AssignValue::Data2, "second operand", "text; tokens allowed"},
    {p::AssignValue::Data3, "third operand", "text; tokens allowed"},
    {p::AssignValue::Data4, "fourth operand (only logged)", "text"},
    {p::AssignValue::DisableVerbose, "no operand and result log lines", kCheck},
};
// The wait is Count units of Unit milliseconds each, e.g. Count 5 with Unit 1000 is five seconds.
constexpr Parameter kSleep[] = {
    {p::Sleep::Count, "number of units to wait", "a whole number"},
    {p::Sleep::Unit, "size of one unit in milliseconds", "1, 10, 100, 1000, 10000 or 100000"},
};
constexpr Parameter kJournalNote[] = {
    {p::JournalNote::Message, "the line written to the daemon's log", "text; tokens allowed"},
};
constexpr Parameter kBrowseLink[] = {
    {p::BrowseLink::Url, "the address opened in the default browser", "a URL; tokens allowed"},
};

// Rows 1..6 of the module tables come first, in this order.
constexpr Command kCommands[] = {
    {"ErrorAction", "", "", kErrorAction,
     "what happens to the file when a later plug-in command of the script fails"},
    {"EndDaemon", "", "", {}, "ends the daemon"},
    {"StopDaemon", "", "", {}, "stops processing; the daemon keeps running"},
    {"Comment", "", "", kComment, "a comment; the daemon passes over it"},
    {"LoadConfig", "", "", kLoadConfig,
     "switches the daemon to another configuration file (stop, reload, start)"},
    {"Reschedule", "", "", kReschedule,
     "sets the next run of a time-triggered RoziRoruner, applied after the script"},
    // The plug-ins, in the order of the known plug-in names.
    {"Duplicate", "Duplicate", "File", kTransfer, "copies a file"},
    {"MakeFolder", "MakeFolder", "File", kFolder, "creates a folder and its missing parents"},
    {"Erase", "Erase", "File", kErase, "deletes a file"},
    {"JournalNote", "JournalNote", "Tools", kJournalNote, "writes a line to the daemon's log"},
    {"SignOutHost", "SignOutHost", "Windows", {}, "logs the interactive user off"},
    {"Relocate", "Relocate", "File", kTransfer, "moves a file"},
    {"BrowseLink", "BrowseLink", "Network", kBrowseLink, "opens an address in the browser"},
    {"Scour", "Scour", "File", kScour, "deletes a file once it is old enough"},
    {"DropFolder", "DropFolder", "File", kFolder, "removes the empty subfolders below a folder"},
    {"RebootHost", "RebootHost", "Windows", {}, "restarts the computer"},
    {"PowerOffHost", "PowerOffHost", "Windows", {}, "shuts the computer down"},
    {"Sleep", "Sleep", "Tools", kSleep, "waits, the daemon staying responsive"},
    {"HostFacts", "HostFacts", "Windows", {}, "writes the memory statistics to the log"},
    {"AssignValue", "AssignValue", "Tools", kAssignValue,
     "computes a value and stores it in a local or global variable"},
};
// Must equal the number of built-in rows at the head of kCommands; BuiltIns, PluginCommands and
// FindBuiltIn all cut the table here.
constexpr int kBuiltInCount = 6;

constexpr short kIconIndex[] = {0, 3, 13, 14, 15, 17, 18};

}  // namespace

std::span<const Command> Commands() { return kCommands; }
std::span<const Command> BuiltIns() { return Commands().first(kBuiltInCount); }
std::span<const Command> PluginCommands() { return Commands().subspan(kBuiltInCount); }

// Linear scan ignoring case that returns the first matching row, so "erase" finds Erase; nullptr
// when no command has the name.
const Command* Find(QStringView name) {
  for (const Command& c : kCommands)
    if (name.compare(QLatin1StringView(c.name), Qt::CaseInsensitive) == 0) return &c;
  return nullptr;
}

std::optional<BuiltIn> FindBuiltIn(QStringView name) {
  const Command* c = Find(name);
  // The pointer difference is the row index; rows from kBuiltInCount on are plug-ins and give no
  // BuiltIn.
  if (!c || c - kCommands >= kBuiltInCount) return std::nullopt;
  // Row index plus one, e.g. "Comment" at row 3 gives BuiltIn 4.
  return static_cast<BuiltIn>(c - kCommands + 1);
}

// Undoes the plus one of FindBuiltIn; b must lie within 1..kBuiltInCount to index a built-in row.
const Command& Of(BuiltIn b) { return kCommands[static_cast<int>(b) - 1]; }

QString ModuleTableName(BuiltIn b) {
  // The module table name for LoadConfig is spelled "LoadCOnfig"; every other built-in uses its
  // command name.
  if (b == BuiltIn::LoadConfig) return QStringLiteral("LoadCOnfig");
  return QLatin1StringView(Of(b).name).toString();
}

short IconIndex(BuiltIn b) { return kIconIndex[static_cast<int>(b)]; }

namespace {

// Gives a readable name for the first sequence in value that cannot be stored, or empty: a
// carriage return or line feed always, and the three characters ]~[ only when separator is set.
QString FirstUnstorable(QStringView value, bool separator) {
  const QChar* d = value.data();
  const qsizetype n = value.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (d[i] == QLatin1Char('\r') || d[i] == QLatin1Char('\n')) return QStringLiteral("a line break");
    // i + 2 < n keeps both look-ahead reads inside value; "a]~[" is still caught with n 4 and i 1.
    if (separator && d[i] == QLatin1Char(']') && i + 2 < n && d[i + 1] == QLatin1Char('~') &&
        d[i + 2] == QLatin1Char('['))
      return QStringLiteral("\"]~[\"");
  }
  return {};
}

}  // namespace

// Refuses line breaks and the ]~[ sequence; e.g. "a]~[b" gives "]~[" here but empty from
// UnstorableValue.
QString Unstorable(QStringView value) { return FirstUnstorable(value, true); }

// Refuses only line breaks.
QString UnstorableValue(QStringView value) { return FirstUnstorable(value, false); }

}  // namespace mvnz::catalogue
