// The stored texts a dialog keeps while its controls are left alone, and which texts
// the daemon's expansion rewrites.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "library/kepttexts.h"
#include "library/tokens.h"

using namespace mvnz;

// A control shows its reading of a stored text; Ok gives the text back while the
// control shows the same value, whatever happened in between, and the control's value
// once it differs; a control never filled gives its value.
TEST(KeptTexts, TheStoredTextWhileTheControlShowsWhatItWasFilledWith) {
  QCheckBox box;
  QLineEdit line;
  line.setMaxLength(3);  // a box that cannot hold the whole text
  QCheckBox never;
  never.setChecked(true);
  KeptTexts kept;

  box.setChecked(true);  // "True" read as on
  kept.Shown(&box, "True");
  line.setText("abcdef");
  kept.Shown(&line, "abcdef");
  EXPECT_EQ(kept.Text(&box), "True");
  EXPECT_EQ(kept.Text(&line), "abcdef");
  EXPECT_EQ(kept.Text(&never), "1");

  box.setChecked(false);
  line.setText("xy");
  EXPECT_EQ(kept.Text(&box), "0");
  EXPECT_EQ(kept.Text(&line), "xy");
  box.setChecked(true);  // back to what it showed: the user left it as it was
  line.setText("abc");
  EXPECT_EQ(kept.Text(&box), "True");
  EXPECT_EQ(kept.Text(&line), "abcdef");

  // A value the dialog works out itself, by any key.
  const int scope = 0;
  kept.Shown(&scope, "USER", "neither");
  EXPECT_EQ(kept.Text(&scope, "neither"), "USER");
  EXPECT_EQ(kept.Text(&scope, "Local"), "Local");
  kept.Clear();
  EXPECT_EQ(kept.Text(&box), "1");
}

TEST(KeptTexts, ControlValues) {
  QCheckBox check;
  QRadioButton radio;
  QComboBox list;
  QSpinBox spin;
  QWidget plain;
  list.setEditable(true);
  list.setEditText("<LC2>");
  spin.setValue(7);
  EXPECT_EQ(ControlValue(&check), "0");
  check.setCheckState(Qt::PartiallyChecked);
  EXPECT_EQ(ControlValue(&check), "2");
  check.setCheckState(Qt::Checked);
  EXPECT_EQ(ControlValue(&check), "1");
  EXPECT_EQ(ControlValue(&radio), "0");
  radio.setChecked(true);
  EXPECT_EQ(ControlValue(&radio), "1");
  EXPECT_EQ(ControlValue(&list), "<LC2>");
  EXPECT_EQ(ControlValue(&spin), "7");
  EXPECT_EQ(ControlValue(&plain), "");
}

TEST(Tokens, WhatTheExpansionRewrites) {
  const std::pair<const char*, bool> cases[] = {
      {"", false},          {"30", false},        {"<LC1>", true},  {"<lc1>", true},
      {"a<b", false},       {"a>b<c", false},     {"<>", false},    {"<<>", false},
      {"x<y>z", true},      {"<<FileName>", true}, {"<unknown>", true}, {"1 > 0", false},
      {"<> <a>", true},
  };
  for (const auto& [text, holds] : cases) EXPECT_EQ(tokens::HoldsToken(QString(text)), holds) << text;
}
