// The command catalogue and the token table: row order, lookups, parameter positions,
// token names and the numbered families.
#include <gtest/gtest.h>

#include <QStringList>

#include "library/catalogue.h"
#include "library/tokens.h"

using namespace mvnz;

// Built-ins have their own list, in the module table's order, and every row has an empty plugin
// field. Each built-in is checked three ways: its module table name, its icon index, and a lookup
// of its command name that leads back to it. Plugin commands are counted apart from the built-ins.
TEST(Catalogue, BuiltInRowsInModuleTableOrder) {
  using catalogue::BuiltIn;
  QStringList names;
  for (const catalogue::Command& c : catalogue::BuiltIns()) {
    names << c.name;
    EXPECT_STREQ(c.plugin, "");
  }
  EXPECT_EQ(names, QStringList({"ErrorAction", "EndDaemon", "StopDaemon", "Comment", "LoadConfig",
                                "Reschedule"}));
  // The module table's spelling may differ from the command name in case, as "LoadCOnfig" does
  // from "LoadConfig", so both names are listed.
  const struct {
    BuiltIn b;
    const char* moduleTableName;
    short icon;
  } rows[] = {{BuiltIn::ErrorAction, "ErrorAction", 3}, {BuiltIn::EndDaemon, "EndDaemon", 13},
              {BuiltIn::StopDaemon, "StopDaemon", 14},  {BuiltIn::Comment, "Comment", 15},
              {BuiltIn::LoadConfig, "LoadCOnfig", 17},  {BuiltIn::Reschedule, "Reschedule", 18}};
  for (const auto& r : rows) {
    EXPECT_EQ(catalogue::ModuleTableName(r.b), r.moduleTableName);
    EXPECT_EQ(catalogue::IconIndex(r.b), r.icon) << r.moduleTableName;
    // Round trip: the name of Of(b), given to FindBuiltIn, must return b itself.
    EXPECT_EQ(catalogue::FindBuiltIn(QString::fromLatin1(catalogue::Of(r.b).name)), r.b)
        << r.moduleTableName;
  }
  EXPECT_EQ(catalogue::PluginCommands().size(), 14u);
}

// Lookup ignores case but nothing else, so a leading '!', a trailing blank or an empty name finds
// nothing. Find also returns plugin commands, while FindBuiltIn gives a value only for built-ins.
TEST(Catalogue, LookupIgnoresCase) {
  using catalogue::BuiltIn;
  const struct {
    const char* name;
    const char* found;  // nullptr: unknown
    std::optional<BuiltIn> builtIn;
  } cases[] = {
      {"LOADCONFIG", "LoadConfig", BuiltIn::LoadConfig},
      {"LoadCOnfig", "LoadConfig", BuiltIn::LoadConfig},
      {"comment", "Comment", BuiltIn::Comment},
      {"relocate", "Relocate", std::nullopt},
      {"ASSIGNVALUE", "AssignValue", std::nullopt},
      {"!Comment", nullptr, std::nullopt},
      {"Comment ", nullptr, std::nullopt},
      {"Bogus", nullptr, std::nullopt},
      {"", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    // Find returns a row of the catalogue, or nullptr for an unknown name.
    const catalogue::Command* found = catalogue::Find(QString::fromLatin1(c.name));
    if (c.found) {
      // ASSERT rather than EXPECT, so that the next line never reads through a null pointer.
      ASSERT_NE(found, nullptr) << c.name;
      EXPECT_STREQ(found->name, c.found);
    } else {
      EXPECT_EQ(found, nullptr) << c.name;
    }
    EXPECT_EQ(catalogue::FindBuiltIn(QString::fromLatin1(c.name)), c.builtIn) << c.name;
  }
}

// In every command, parameter positions rise strictly and stay within 1..kParameterCount, and each
// parameter has a non-empty meaning. For example, positions 1, 3 and 30 pass, while 0, a repeated
// 3 or anything above the count fail.
TEST(Catalogue, ParameterPositionsAscendWithinTheThirty) {
  for (const catalogue::Command& c : catalogue::Commands()) {
    // Starting at 0 makes the first position at least 1.
    int last = 0;
    for (const catalogue::Parameter& p : c.params) {
      EXPECT_GT(p.position, last) << c.name;
      EXPECT_LE(p.position, catalogue::kParameterCount) << c.name;
      EXPECT_STRNE(p.meaning, "") << c.name;
      last = p.position;
    }
  }
}

// Each fixed token's enum value equals its row, so Info and FindFixed both return that very row.
// Its menu text, with the first and last characters removed and upper-cased, gives its name.
TEST(Tokens, TableOrderNamesAndTexts) {
  int row = 0;
  for (const tokens::TokenInfo& t : tokens::Fixed()) {
    EXPECT_EQ(static_cast<int>(t.token), row++) << t.name;
    EXPECT_EQ(&tokens::Info(t.token), &t) << t.name;
    EXPECT_EQ(tokens::FindFixed(QString::fromLatin1(t.name)), &t) << t.name;
    // The text the menus insert names the same token.
    const QString text = tokens::Text(t.token);
    // mid(1, size - 2) drops the enclosing characters, as "<GV15>" gives "GV15".
    EXPECT_EQ(text.mid(1, text.size() - 2).toUpper(), QString::fromLatin1(t.name));
  }
  // The fixed table holds 28 tokens.
  EXPECT_EQ(row, 28);
  EXPECT_EQ(tokens::FindFixed(u"FileName"), nullptr);  // names are looked up upper-cased
  // A numbered token's text is its family prefix and number inside angle brackets.
  EXPECT_EQ(tokens::Text(tokens::Family::GlobalVariable, 15), "<GV15>");
}

// The first two letters choose the family. n is a plain decimal from 1 to 15 with no sign or
// leading zero, and any other tail still matches the family but gives n 0. An unknown prefix, or
// text too short for one, gives no match.
TEST(Tokens, NumberedFamilies) {
  using tokens::Family;
  const struct {
    const char* name;
    std::optional<Family> family;
    int n;
  } cases[] = {
      {"LC1", Family::LocalConstant, 1},  {"LC15", Family::LocalConstant, 15},
      {"LC16", Family::LocalConstant, 0}, {"LC0", Family::LocalConstant, 0},
      {"LC01", Family::LocalConstant, 0}, {"LCX", Family::LocalConstant, 0},
      {"LC", Family::LocalConstant, 0},   {"GC7", Family::GlobalConstant, 7},
      {"LV1", Family::LocalVariable, 1},  {"GV15", Family::GlobalVariable, 15},
      {"LC+1", Family::LocalConstant, 0}, {"L", std::nullopt, 0},
      {"XX1", std::nullopt, 0},           {"", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto m = tokens::MatchFamily(QString::fromLatin1(c.name));
    ASSERT_EQ(m.has_value(), c.family.has_value()) << c.name;
    // Without a match there is no family or number to compare.
    if (!m) continue;
    EXPECT_EQ(m->family, *c.family) << c.name;
    EXPECT_EQ(m->n, c.n) << c.name;
  }
}

// A constant's menu caption shows its value as text: "&" doubled (no mnemonic), a tab
// as an arrow, other control characters in caret notation.
TEST(Tokens, ConstantCaptionShowsTheValueAsText) {
  const struct {
    QString value;
    QString caption;
  } cases[] = {{"", "<LC3> "},
               {"/srv/in", "<LC3> /srv/in"},
               {"A&B", "<LC3> A&&B"},
               {"&&", "<LC3> &&&&"},
               {"x\ty", QString::fromUtf8("<LC3> x\u2192y")},
               {QString("a") + QChar(1) + "b" + QChar(0x7F), "<LC3> a^Ab^?"}};
  for (const auto& c : cases)
    EXPECT_EQ(tokens::ConstantCaption(tokens::Family::LocalConstant, 3, c.value), c.caption) << c.value.toStdString();
  // Global constants use their own prefix, and a two-digit number is shown whole.
  EXPECT_EQ(tokens::ConstantCaption(tokens::Family::GlobalConstant, 15, "g"), "<GC15> g");
}
