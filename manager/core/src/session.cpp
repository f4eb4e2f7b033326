/*
 * Session holds the loaded job-file model, a parentIndex list kept the same length as
 * model.RoziRoruners, and the current RoziRoruner with a serial counter. Every add, remove, clear,
 * reorder or model replacement updates both lists together and then clears the selection through
 * dropCurrent. Pages read and write the current record through record(), which hands it out only
 * to a caller whose ShownRoziRoruner still equals shown(). Signals tell listeners which of list,
 * selection, whole model or load report changed.
 */
#include "manager/session.h"

namespace mvnz::manager {

// Design defaults for a new model: the window title, internal commands logged, and automatic start
// on.
jobfile::GlobalSettings DesignGlobals() {
  jobfile::GlobalSettings g;
  g.RoziRoruTitle = QStringLiteral("Mervane Zuri");
  g.AutoLogInternalCommands = 1;
  g.AutoStartState = 1;
  return g;
}

Session::Session(QObject* parent) : QObject(parent) { model.Globals = DesignGlobals(); }

jobfile::RoziRoruner* Session::roziRoruner(int index) {
  if (index < 0 || index >= model.RoziRoruners.size()) return nullptr;
  return &model.RoziRoruners[index];
}

void Session::setCurrent(int index) {
  // An out-of-range index, such as 5 in a list of 3, selects none (-1) rather than being refused;
  // choosing the current index again emits nothing and leaves serial_ unchanged.
  const int wanted = (index >= 0 && index < RoziRorunerCount()) ? index : -1;
  if (wanted == current_) return;
  current_ = wanted;
  ++serial_;
  emit currentChanged(wanted);
}

jobfile::RoziRoruner* Session::record(const ShownRoziRoruner& shown) {
  // A caller holding an older token gets nullptr, so it writes into no record.
  return shown == this->shown() ? current() : nullptr;
}

void Session::dropCurrent() {
  // serial_ moves on every call, even when nothing was current; only the signal is skipped then.
  ++serial_;
  if (current_ == -1) return;
  current_ = -1;
  emit currentChanged(-1);
}

void Session::setLoadReport(LoadReport report) {
  // unread_ holds the paths whose latest report was Unreadable; a later readable report for the
  // same path takes it out.
  if (report.status == jobfile::ReadStatus::Unreadable)
    unread_.insert(report.path);
  else
    unread_.remove(report.path);
  lastLoad_ = std::move(report);
  emit loaded();
}

int Session::AddRoziRoruner(const QString& name) {
  jobfile::RoziRoruner r;
  r.Description = name;
  r.Name = name;
  r.Trigger = QStringLiteral("TIME");
  r.RunDays = QStringLiteral("1111111");
  r.IncludeSubdir = 1;
  r.OldestFirst = 1;
  r.Interval = QStringLiteral("30");
  r.StableTimer = 20;
  r.InputFilter = QStringLiteral(".");
  r.RemoveRejected = true;
  r.InitialLocalsValue = QStringLiteral("0");
  r.Enabled = 1;
  model.RoziRoruners.append(r);
  // A new job was forked from nothing (0 would name the first job).
  parentIndex.append(kNoParent);
  emit roziRorunersChanged();
  // The new entry is appended, so its index is the new count minus one.
  return RoziRorunerCount() - 1;
}

bool Session::RemoveRoziRoruner(int index) {
  if (!roziRoruner(index)) return false;
  model.RoziRoruners.removeAt(index);
  parentIndex.removeAt(index);
  // Indices after the removed one shift down, so the selection is dropped, not kept on a different
  // record.
  dropCurrent();
  emit roziRorunersChanged();
  return true;
}

bool Session::RenameRoziRoruner(int index, const QString& name) {
  jobfile::RoziRoruner* r = roziRoruner(index);
  if (!r) return false;
  r->Name = name;
  emit roziRorunersChanged();
  return true;
}

void Session::ClearRoziRoruners() {
  model.RoziRoruners.clear();
  parentIndex.clear();
  dropCurrent();
  emit roziRorunersChanged();
}

bool Session::ReorderRoziRoruners(const QList<int>& order) {
  const int count = RoziRorunerCount();
  // order must be a permutation of 0..count-1, checked before anything moves: for count 3, {2,0,1}
  // gives newIndex {1,2,0}, while {0,0,1} fails at the second 0 because newIndex[0] is already
  // set.
  if (order.size() != count) return false;
  QList<int> newIndex(count, -1);
  for (int p = 0; p < count; ++p) {
    const int from = order[p];
    if (from < 0 || from >= count || newIndex[from] >= 0) return false;
    newIndex[from] = p;
  }
  QList<jobfile::RoziRoruner> records;
  QList<int> parents;
  records.reserve(count);
  parents.reserve(count);
  for (const int from : order) {
    // The moved-from entries are discarded when records replaces the list.
    records.append(std::move(model.RoziRoruners[from]));
    const int parent = from < parentIndex.size() ? parentIndex[from] : kNoParent;
    // Parents follow their new positions: with {2,0,1}, a job from old slot 2 whose parent was old
    // 0 gets parent newIndex[0] = 1; a missing or out-of-range parent becomes kNoParent.
    parents.append(parent >= 0 && parent < count ? newIndex[parent] : kNoParent);
  }
  model.RoziRoruners = std::move(records);
  parentIndex = std::move(parents);
  dropCurrent();
  emit roziRorunersChanged();
  return true;
}

void Session::replaceModel(jobfile::JobFile file) {
  model = std::move(file);
  // Loaded jobs carry no fork links, so every entry starts with kNoParent.
  parentIndex = QList<int>(model.RoziRoruners.size(), kNoParent);
  dropCurrent();
  emit modelReplaced();
}

}  // namespace mvnz::manager
