// Editing a command script: every operation as a table over one five-command
// script, at both ends, out of range and with nothing selected; keys; copy and paste.
#include <gtest/gtest.h>

#include <functional>

#include "manager/script.h"

using namespace mvnz;
using namespace mvnz::manager;
using namespace mvnz::manager::script;

namespace {

// Commands "A".."E"; command X carries the parameter "x1" and "x30".
jobfile::RoziRoruner FiveCommands() {
  // Parameters 1 and 30 are made from the lowercased name, so "B" gets "b1" and "b30".
  // ParametersTravelled can then check from the name alone that every entry still carries its own
  // data after a reorder.
  jobfile::RoziRoruner r;
  for (const char* n : {"A", "B", "C", "D", "E"}) {
    jobfile::CommandEntry c;
    c.Name = QString::fromLatin1(n);
    c.Data[1] = c.Name.toLower() + "1";
    c.Data[30] = c.Name.toLower() + "30";
    r.Commands.append(c);
  }
  return r;
}

// The script as one text: names joined, each with its first parameter.
QString Order(const jobfile::RoziRoruner& r) {
  // Only the names go into the text, joined by single blanks. The table's expected orders such as
  // "A C D B E" compare directly, and an empty script gives "", which is what "clear" expects.
  QStringList names;
  for (const auto& c : r.Commands) names << c.Name;
  return names.join(' ');
}

// Strips one leading "!" before checking, so a disabled "!E" is still checked against "e1" and
// "e30". A name whose parameters were left behind during a move makes this false.
bool ParametersTravelled(const jobfile::RoziRoruner& r) {
  for (const auto& c : r.Commands) {
    const QString base = c.Name.startsWith('!') ? c.Name.mid(1) : c.Name;
    if (c.Data[1] != base.toLower() + "1" || c.Data[30] != base.toLower() + "30") return false;
  }
  return true;
}

// The case's order, changed and select fields are compared with the result and Outcome after op
// has mutated a fresh script. select is a 1-based position: "remove 1" selects 1 and "disable 5"
// selects 5. It is 0 wherever nothing changed, and also after an append.
struct Case {
  const char* what;
  std::function<Outcome(jobfile::RoziRoruner&)> op;
  const char* order;
  bool changed;
  int select;
};

}  // namespace

TEST(ScriptOperations, TableOnFiveCommands) {
  // Only the append cases use the catalogue, and they capture it by reference.
  const Catalog catalog;
  // Worked moves: Move(r, 2, 5) takes B out and puts it before E, giving A C D B E, so B sits at
  // position 4 and select is 4. Move(r, 2, 3) would put B before C, which is where it already is,
  // so nothing changes and select is 0. Targets 0 and 6 and sources 0 and 6 lie outside 1..5 and
  // are refused.
  const std::vector<Case> cases = {
      {"move 2 before 5", [](auto& r) { return Move(r, 2, 5); }, "A C D B E", true, 4},
      {"move 5 before 2", [](auto& r) { return Move(r, 5, 2); }, "A E B C D", true, 2},
      {"move 1 before 5", [](auto& r) { return Move(r, 1, 5); }, "B C D A E", true, 4},
      {"move 5 before 1", [](auto& r) { return Move(r, 5, 1); }, "E A B C D", true, 1},
      {"move onto the next", [](auto& r) { return Move(r, 2, 3); }, "A B C D E", false, 2},
      {"move onto itself", [](auto& r) { return Move(r, 3, 3); }, "A B C D E", false, 0},
      {"move before 0", [](auto& r) { return Move(r, 3, 0); }, "A B C D E", false, 0},
      {"move before 6", [](auto& r) { return Move(r, 3, 6); }, "A B C D E", false, 0},
      {"move from 0", [](auto& r) { return Move(r, 0, 2); }, "A B C D E", false, 0},
      {"move from 6", [](auto& r) { return Move(r, 6, 2); }, "A B C D E", false, 0},
      {"up 1", [](auto& r) { return Up(r, 1); }, "A B C D E", false, 0},
      {"up 3", [](auto& r) { return Up(r, 3); }, "A C B D E", true, 2},
      {"up 5", [](auto& r) { return Up(r, 5); }, "A B C E D", true, 4},
      {"up none", [](auto& r) { return Up(r, 0); }, "A B C D E", false, 0},
      {"down 1", [](auto& r) { return Down(r, 1); }, "B A C D E", true, 2},
      {"down 5", [](auto& r) { return Down(r, 5); }, "A B C D E", false, 0},
      {"down none", [](auto& r) { return Down(r, 0); }, "A B C D E", false, 0},
      {"remove 1", [](auto& r) { return Remove(r, 1); }, "B C D E", true, 1},
      {"remove 3", [](auto& r) { return Remove(r, 3); }, "A B D E", true, 2},
      {"remove 5", [](auto& r) { return Remove(r, 5); }, "A B C D", true, 4},
      {"remove none", [](auto& r) { return Remove(r, 0); }, "A B C D E", false, 0},
      {"remove 6", [](auto& r) { return Remove(r, 6); }, "A B C D E", false, 0},
      {"disable 1", [](auto& r) { return Disable(r, 1); }, "!A B C D E", true, 1},
      {"disable 5", [](auto& r) { return Disable(r, 5); }, "A B C D !E", true, 5},
      {"disable none", [](auto& r) { return Disable(r, 0); }, "A B C D E", false, 0},
      {"enable an enabled", [](auto& r) { return Enable(r, 2); }, "A B C D E", false, 0},
      {"toggle twice", [](auto& r) { Toggle(r, 2); return Toggle(r, 2); }, "A B C D E", true, 2},
      {"toggle once", [](auto& r) { return Toggle(r, 5); }, "A B C D !E", true, 5},
      {"toggle none", [](auto& r) { return Toggle(r, 0); }, "A B C D E", false, 0},
      {"append Comment",
       [&](auto& r) { return Append(r, catalog, "comment"); }, "A B C D E Comment", true, 0},
      {"append a category", [&](auto& r) { return Append(r, catalog, "Workflow"); },
       "A B C D E", false, 0},
      {"clear", [](auto& r) { return Clear(r); }, "", true, 0},
  };
  // Every case starts from its own fresh five-command script, so no operation sees an earlier
  // case's edits.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = FiveCommands();
    const Outcome out = c.op(r);
    EXPECT_EQ(Order(r), QString::fromLatin1(c.order));
    EXPECT_EQ(out.changed, c.changed);
    EXPECT_EQ(out.select, c.select);
    // The appended-Comment case leaves six commands, and its new entry holds "Comment" rather than
    // "comment1", so the parameter check covers only scripts of five or fewer. An empty script
    // passes trivially.
    if (r.Commands.size() <= 5) {
      EXPECT_TRUE(ParametersTravelled(r));
    }
  }
}

// A new command holds what its dialog shows for it: a comment its word, an ErrorAction
// the designed choice; any other command empty parameters.
TEST(ScriptOperations, AppendUsesTheCatalogueSpellingAndWhatTheDialogShows) {
  const Catalog catalog;
  jobfile::RoziRoruner r;
  // The names are given in any letter case, and each is stored in the catalogue's spelling
  // ("Comment", "ErrorAction").
  ASSERT_TRUE(Append(r, catalog, "COMMENT").changed);
  ASSERT_TRUE(Append(r, catalog, "erroraction").changed);
  ASSERT_TRUE(Append(r, catalog, "reschedule").changed);
  ASSERT_EQ(r.Commands.size(), 3);
  EXPECT_EQ(r.Commands[0].Name, "Comment");
  EXPECT_EQ(r.Commands[0].Data[1], "Comment");
  EXPECT_EQ(r.Commands[1].Name, "ErrorAction");
  const QStringList designed = {"False", "", "False", "False", "", "True", "0", "1", "False"};
  // QStringList::value returns an empty string past the list's end, so every ErrorAction parameter
  // after the ninth is expected empty.
  for (int k = 1; k <= jobfile::kParameterCount; ++k)
    EXPECT_EQ(r.Commands[1].Data[k], designed.value(k - 1)) << k;
  for (int k = 1; k <= jobfile::kParameterCount; ++k) EXPECT_TRUE(r.Commands[2].Data[k].isEmpty()) << k;
}

// Any name containing "comment" in any case, with or without a leading "!", is left as it is and
// reported unchanged. Only "Sleep" flips to "!Sleep" and back.
TEST(ScriptOperations, ToggleLeavesEveryNameHoldingCommentAlone) {
  const struct {
    const char* name;
    const char* after;  // the name after Toggle Comment
  } cases[] = {
      {"COMMENT", "COMMENT"},         {"Comment", "Comment"},
      {"!COMMENT", "!COMMENT"},       {"!comment", "!comment"},
      {"!NoComments", "!NoComments"}, {"MyComment", "MyComment"},
      {"Sleep", "!Sleep"},            {"!Sleep", "Sleep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = FiveCommands();
    r.Commands[1].Name = c.name;
    // changed must be true exactly when the name differs after the toggle.
    EXPECT_EQ(Toggle(r, 2).changed, QString::fromLatin1(c.name) != c.after);
    EXPECT_EQ(r.Commands[1].Name, c.after);
  }
}

TEST(ScriptOperations, CopyAndPaste) {
  const Catalog catalog;
  struct PasteCase {
    const char* what;
    QString name;       // of command 4 before the copy
    int before;         // the right-clicked command
    QString pasted;     // name of the pasted command
    int select;
  };
  // Command 4 is renamed and then copied. A built-in name is pasted in the catalogue's spelling,
  // and a leading "!" survives. Position 0 appends, so the paste lands at position 6.
  const std::vector<PasteCase> cases = {
      {"module before 2", "sleep", 2, "sleep", 2},  // no module loaded: kept as it was
      {"built-in, catalogue spelling", "endDaemon", 2, "EndDaemon", 2},
      {"disabled stays disabled", "!stopdaemon", 1, "!StopDaemon", 1},
      {"unknown disabled kept", "!Sleep", 5, "!Sleep", 5},
      {"root clicked: appended", "D", 0, "D", 6},
  };
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = FiveCommands();
    r.Commands[3].Name = c.name;
    Clipboard clip;
    // Pasting from an empty clipboard adds nothing.
    EXPECT_FALSE(Paste(r, catalog, clip, 2).changed);  // nothing copied yet
    ASSERT_TRUE(Copy(r, 4, clip));
    const Outcome out = Paste(r, catalog, clip, c.before);
    ASSERT_EQ(r.Commands.size(), 6);
    EXPECT_EQ(out.select, c.select);
    // select is 1-based, so index select - 1 holds the pasted command. Its d1 and d30 were set by
    // FiveCommands before the rename.
    const auto& p = r.Commands[c.select - 1];
    EXPECT_EQ(p.Name, c.pasted);
    EXPECT_EQ(p.Data[1], "d1");
    EXPECT_EQ(p.Data[30], "d30");
  }
}

TEST(ScriptOperations, CopiedCommentCarriesOnlyItsComment) {
  const Catalog catalog;
  auto r = FiveCommands();
  r.Commands[2].Name = "comment";
  Clipboard clip;
  // The first copy fills the clipboard with a1 to a30. The second copy must replace all of it,
  // leaving Data[30] empty rather than a30.
  ASSERT_TRUE(Copy(r, 1, clip));  // parameters a1 .. a30 first
  ASSERT_TRUE(Copy(r, 3, clip));
  EXPECT_EQ(clip.Name, "COMMENT");
  EXPECT_EQ(clip.Data[1], "c1");
  EXPECT_TRUE(clip.Data[30].isEmpty());
  const Outcome out = Paste(r, catalog, clip, 1);
  EXPECT_EQ(r.Commands[0].Name, "Comment");
  EXPECT_EQ(out.select, 1);
  // Positions 0 and 7 lie outside the script and copy nothing.
  EXPECT_FALSE(Copy(r, 0, clip));
  EXPECT_FALSE(Copy(r, 7, clip));
}

TEST(ScriptKeys, NumbersAndTexts) {
  // The key upper-cases the name but keeps the "!".
  EXPECT_EQ(CommandKey(12, "!Relocate"), "C12_!RELOCATE");
  EXPECT_EQ(CommandKey(3, ""), "C3_");
  EXPECT_EQ(ParameterKey(4, 30), "P4_Data30");
  // A number is read only from a leading "C" or "P", then digits, then "_". Missing digits, a
  // missing underscore, a minus sign or another first letter all give 0.
  const std::vector<std::pair<QString, int>> keys = {
      {"C12_RELOCATE", 12}, {"P4_Data30", 4}, {"C3_", 3}, {"r", 0}, {"C_X", 0},
      {"Cx_X", 0}, {"X3_A", 0}, {"C3", 0}, {"", 0}, {"C-1_A", 0}, {"WORKFLOW", 0}};
  for (const auto& [key, n] : keys) EXPECT_EQ(CommandNumber(key), n) << key.toStdString();
  jobfile::CommandEntry c;
  c.Name = "Comment";
  c.Data[1] = "note";
  // A comment shows its first parameter; any other command shows its name.
  EXPECT_EQ(CommandText(c), "note");
  c.Name = "!Sleep";
  EXPECT_EQ(CommandText(c), "!Sleep");
}

TEST(ScriptKeys, Images) {
  const Catalog catalog;
  const int relocate = catalog.find("ErrorAction");
  ASSERT_GT(relocate, 0);
  // A lower-case name still finds the catalogue row's icon. Comments and disabled names get
  // kDisabledImage, and names the catalogue lacks get kUnknownImage.
  EXPECT_EQ(CommandImage(catalog, "erroraction"), catalog.rows()[relocate].IconIndex);
  EXPECT_EQ(CommandImage(catalog, "COMMENT"), kDisabledImage);
  EXPECT_EQ(CommandImage(catalog, "!Sleep"), kDisabledImage);
  EXPECT_EQ(CommandImage(catalog, "Sleep"), kUnknownImage);
}
