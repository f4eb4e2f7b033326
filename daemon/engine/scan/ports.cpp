/*
 * Supplies the engine's clock, its path-based file look and its event pumping; the sliced pump
 * runs Qt's event loop at most once per elapsed slice.
 */
#include "engine/ports.h"

#include <QCoreApplication>
#include <chrono>

#include "engine/dirscan.h"

namespace mvnz::engine {

const QDateTime& SystemClock::Memo(Local& m, qint64 secs) {
  // Converts only when the second changes, so repeated calls within one second reuse the cached
  // QDateTime.
  if (secs != m.secs) {
    m.secs = secs;
    m.at = QDateTime::fromSecsSinceEpoch(secs);
  }
  return m.at;
}

QDateTime SystemClock::now() const { return Memo(now_, QDateTime::currentSecsSinceEpoch()); }

QDateTime SystemClock::localAt(qint64 secs) const { return Memo(at_, secs); }

qint64 SystemClock::monotonicSecs() const {
  using namespace std::chrono;
  return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

bool LockProbe::look(const QString& path, struct stat& st) { return StatFile(path, st); }

void QtPump::pump() { QCoreApplication::processEvents(); }

void SlicedPump::step() {
  if (timer_.elapsed() >= sliceMs_) now();
}

void SlicedPump::now() {
  timer_.restart();
  if (pump_) pump_->pump();
}

}  // namespace mvnz::engine
