#pragma once
// Dialogs that edit stored texts (a command's parameters) without changing what Ok
// alone stores. A control shows its reading of a stored text, but many texts have
// no form of their own in it: a check box given "", "True" or a token the daemon
// expands at run time, a box that rewrites what it is given. KeptTexts remembers,
// for each control a dialog filled, the stored text and the value the control showed
// for it; Ok then stores the stored text while the control still shows that value,
// and the control's value once the user changed it. So Ok alone stores every text
// as it stood, and what the user changes is stored as the control gives it.
//
//   kept.Shown(box, stored);          // after filling box from stored
//   values << kept.Text(box);         // when Ok stores
//
// Values a dialog works out itself (a group of options) take the forms with an
// explicit value, keyed by anything that stays put while the dialog is open.
#include <QHash>
#include <QString>

class QWidget;

namespace mvnz {

// A control's value as a text: a line edit's, combo box's or spin box's text; a
// check box "1" ticked, "2" greyed, "0" clear; any other checkable button "1" or
// "0"; "" for any other widget.
QString ControlValue(const QWidget* control);

class KeptTexts {
 public:
  // control was just filled from stored; its value now is what it shows for it.
  void Shown(const QWidget* control, const QString& stored) {
    Shown(static_cast<const void*>(control), stored, ControlValue(control));
  }
  void Shown(const void* key, const QString& stored, const QString& shownValue) {
    entries_.insert(key, {stored, shownValue});
  }
  // What to store for control: its stored text while it shows what it was filled
  // with, else its value (also for a control that was never filled).
  QString Text(const QWidget* control) const {
    return Text(static_cast<const void*>(control), ControlValue(control));
  }
  QString Text(const void* key, const QString& value) const {
    const auto e = entries_.constFind(key);
    return e != entries_.cend() && e->shown == value ? e->stored : value;
  }
  // Forgets every control: the next Text gives the values (a dialog filled anew).
  void Clear() { entries_.clear(); }

 private:
  struct Entry {
    QString stored;
    QString shown;
  };
  QHash<const void*, Entry> entries_;
};

}  // namespace mvnz
