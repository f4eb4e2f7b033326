/*
 * Reads a dialog control's current value as a string. Line edits, combo boxes and spin boxes give
 * their text, check boxes give "0", "1" or "2" by state, other checkable buttons give "0" or "1",
 * and anything else gives an empty string.
 */
#include "library/kepttexts.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace mvnz {

QString ControlValue(const QWidget* control) {
  if (const auto* e = qobject_cast<const QLineEdit*>(control)) return e->text();
  if (const auto* c = qobject_cast<const QComboBox*>(control)) return c->currentText();
  if (const auto* s = qobject_cast<const QAbstractSpinBox*>(control)) return s->text();
  // Tested before QAbstractButton: a check box is also a button, and the later test would lose its
  // partial state.
  if (const auto* c = qobject_cast<const QCheckBox*>(control)) {
    switch (c->checkState()) {
      case Qt::Checked: return QStringLiteral("1");
      case Qt::PartiallyChecked: return QStringLiteral("2");
      case Qt::Unchecked: break;
    }
    return QStringLiteral("0");
  }
  if (const auto* b = qobject_cast<const QAbstractButton*>(control); b && b->isCheckable())
    return b->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
  return {};
}

}  // namespace mvnz
