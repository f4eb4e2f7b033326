/*
 * Edits the command list of one RoziRoruner by the 1-based numbers the script editor shows, and
 * builds and parses the tree keys it uses. Each edit returns an Outcome that says whether the list
 * changed and which number to select, 0 meaning none. A number out of range leaves the list as it
 * is and returns the default Outcome. A disabled command carries a leading "!" on its name, and a
 * comment is named COMMENT and holds its text in parameter 1. Copy fills a Clipboard that Paste
 * reads back, respelling the name by the catalogue.
 */
#include "manager/script.h"

#include "library/catalogue.h"

namespace mvnz::manager::script {

namespace {

using jobfile::CommandEntry;
using jobfile::RoziRoruner;

// Command numbers run from 1 to the count, as the editor shows them.
bool InRange(const RoziRoruner& r, int n) { return n >= 1 && n <= CommandCount(r); }

CommandEntry& At(RoziRoruner& r, int n) { return r.Commands[n - 1]; }

// A command whose name holds "COMMENT" in any case (its tree key holds it upper-cased) is
// a comment line or taken for one: toggling leaves it as it is, "!" included.
bool NamesComment(const QString& name) { return name.contains(u"COMMENT", Qt::CaseInsensitive); }

// The catalogue's spelling of name, or name itself when no entry has it.
QString CatalogName(const Catalog& catalog, const QString& name) {
  // Row 0 is find's answer for no match.
  const int row = catalog.find(name);
  return row > 0 ? catalog.rows()[row].Name : name;
}

}  // namespace

// CommandKey(3, "Copy") gives "C3_COPY"; ParameterKey(3, 2) gives "P3_Data2".
QString CommandKey(int number, const QString& name) {
  return QStringLiteral("C%1_%2").arg(number).arg(name.toUpper());
}

QString ParameterKey(int number, int k) { return QStringLiteral("P%1_Data%2").arg(number).arg(k); }

// Reads the number between the first letter and the first underscore of either kind of key, so
// "C12_COPY" and "P12_Data4" both give 12; no underscore, "C_X", a non-number or a number below 1
// gives 0.
int CommandNumber(const QString& key) {
  if (key.size() < 2 || (key[0] != u'C' && key[0] != u'P')) return 0;
  const qsizetype bar = key.indexOf(u'_');
  if (bar < 2) return 0;
  bool ok = false;
  const int n = key.mid(1, bar - 1).toInt(&ok);
  return ok && n > 0 ? n : 0;
}

// This is an exact match, unlike NamesComment: "!Comment" is not a comment here.
bool IsComment(const QString& name) { return name.compare(u"COMMENT", Qt::CaseInsensitive) == 0; }

bool IsDisabled(const QString& name) { return name.startsWith(u'!'); }

QString CommandText(const CommandEntry& command) {
  return IsComment(command.Name) ? command.Data[1] : command.Name;
}

// The catalogue's picture is checked before the "!", so a disabled name shows as disabled only
// when no catalogue row has that exact spelling.
short CommandImage(const Catalog& catalog, const QString& name) {
  if (IsComment(name)) return kDisabledImage;
  const int row = catalog.find(name);
  if (row > 0) return catalog.rows()[row].IconIndex;
  return IsDisabled(name) ? kDisabledImage : kUnknownImage;
}

int CommandCount(const RoziRoruner& r) { return static_cast<int>(r.Commands.size()); }

namespace {

// A new command holds what its dialog shows for it: a comment its word, an ErrorAction
// the designed choice (abort the script without resuming, "Commands Only" ticked).
void FillNew(CommandEntry& entry) {
  // Only comment and ErrorAction entries are filled; any other new command keeps its parameters as
  // constructed.
  if (IsComment(entry.Name)) {
    entry.Data[1] = QStringLiteral("Comment");
  } else if (catalogue::FindBuiltIn(entry.Name) == catalogue::BuiltIn::ErrorAction) {
    using P = catalogue::param::ErrorAction;
    const QString no = QStringLiteral("False");
    for (const int k : {P::Fork, P::Delete, P::Move, P::Stop}) entry.Data[k] = no;
    entry.Data[P::Abort] = QStringLiteral("True");
    entry.Data[P::Resume] = QStringLiteral("0");
    entry.Data[P::CommandsOnly] = QStringLiteral("1");
  }
}

}  // namespace

// A palette name the catalogue lacks adds nothing; otherwise the entry takes the catalogue's
// spelling and nothing is selected.
Outcome Append(RoziRoruner& r, const Catalog& catalog, const QString& paletteName) {
  const int row = catalog.find(paletteName);
  if (row <= 0) return {};
  CommandEntry entry;
  entry.Name = catalog.rows()[row].Name;
  FillNew(entry);
  r.Commands.append(entry);
  return {true, 0};
}

Outcome Remove(RoziRoruner& r, int n) {
  if (!InRange(r, n)) return {};
  r.Commands.removeAt(n - 1);
  // Removing the first command selects the new first command, and any other removal selects the
  // one above; an emptied list selects 0. For example, removing 3 of 5 selects 2.
  const int select = CommandCount(r) == 0 ? 0 : (n == 1 ? 1 : n - 1);
  return {true, select};
}

Outcome Up(RoziRoruner& r, int n) {
  // Command 1 cannot move up.
  if (n < 2 || !InRange(r, n)) return {};
  r.Commands.swapItemsAt(n - 2, n - 1);
  return {true, n - 1};
}

Outcome Down(RoziRoruner& r, int n) {
  // The last command cannot move down, and a number below 1 is refused.
  if (n < 1 || n >= CommandCount(r)) return {};
  r.Commands.swapItemsAt(n - 1, n);
  return {true, n + 1};
}

Outcome Move(RoziRoruner& r, int from, int before) {
  if (!InRange(r, from) || !InRange(r, before) || from == before) return {};
  // The command lands in front of the one numbered before, counted before the move. Moving down
  // closes the gap, so 2 before 5 lands at 4, while 2 before 3 lands at 2 again and reports no
  // change.
  const int to = before > from ? before - 1 : before;
  r.Commands.move(from - 1, to - 1);
  return {to != from, to};
}

Outcome Disable(RoziRoruner& r, int n) {
  if (!InRange(r, n)) return {};
  QString& name = At(r, n).Name;
  // Empty names, names already marked and any name holding COMMENT are left alone, so comments
  // never get the mark.
  if (name.isEmpty() || IsDisabled(name) || NamesComment(name)) return {};
  name.prepend(u'!');
  return {true, n};
}

Outcome Enable(RoziRoruner& r, int n) {
  if (!InRange(r, n)) return {};
  QString& name = At(r, n).Name;
  if (!IsDisabled(name) || NamesComment(name)) return {};
  name.remove(0, 1);
  return {true, n};
}

Outcome Toggle(RoziRoruner& r, int n) {
  if (!InRange(r, n)) return {};
  return IsDisabled(At(r, n).Name) ? Enable(r, n) : Disable(r, n);
}

bool Copy(const RoziRoruner& r, int n, Clipboard& clip) {
  if (!InRange(r, n)) return false;
  const CommandEntry& c = r.Commands[n - 1];
  // Clearing first leaves parameter 0 empty, and for a comment every parameter except parameter 1
  // as well.
  clip.Data = {};
  if (IsComment(c.Name)) {
    // A comment in any case is copied as "COMMENT".
    clip.Name = QStringLiteral("COMMENT");
    clip.Data[1] = c.Data[1];
  } else {
    clip.Name = c.Name;
    for (int k = 1; k <= jobfile::kParameterCount; ++k) clip.Data[k] = c.Data[k];
  }
  clip.available = true;
  return true;
}

Outcome Paste(RoziRoruner& r, const Catalog& catalog, const Clipboard& clip, int before) {
  if (!clip.available) return {};
  CommandEntry entry;
  // The "!" is kept and the rest is respelled by the catalogue, so the pasted name takes the
  // catalogue's case.
  entry.Name = IsDisabled(clip.Name) ? u'!' + CatalogName(catalog, clip.Name.mid(1))
                                     : CatalogName(catalog, clip.Name);
  for (int k = 1; k <= jobfile::kParameterCount; ++k) entry.Data[k] = clip.Data[k];
  r.Commands.append(entry);
  const int last = CommandCount(r);
  // Paste always appends and then moves. With 3 commands, pasting before 2 appends the new command
  // as 4, moves it to 2 and selects 2. A before that is out of range, or equal to the new last
  // number, leaves it at the end and selects it there.
  const Outcome moved = Move(r, last, before);
  return {true, moved.changed ? moved.select : last};
}

Outcome Clear(RoziRoruner& r) {
  const bool had = !r.Commands.isEmpty();
  r.Commands.clear();
  // The list counts as changed only when it held something to clear.
  return {had, 0};
}

}  // namespace mvnz::manager::script
