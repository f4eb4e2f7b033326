#pragma once
// A stored value shown in a control that cannot hold every text (a check box shows
// "abc" as clear, an option shows "true" as not chosen, a text box may cut a long
// text): what a dialog stores back for it.
#include <QString>

namespace mvnz {

// The text to store for a control that showed `stored` as `shown` and now gives `now`:
// the stored text as it stands while the control still gives what it showed (the user
// changed nothing there), the control's own text once the user changed it.
inline QString KeptUnlessChanged(const QString& stored, const QString& shown, const QString& now) {
  return now == shown ? stored : now;
}

// A stored text together with what its control showed of it.
struct ShownText {
  QString stored;
  QString shown;
  // The text to store once the control gives `now`.
  QString back(const QString& now) const { return KeptUnlessChanged(stored, shown, now); }
};

}  // namespace mvnz
