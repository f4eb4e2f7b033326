#pragma once
// Helpers shared by the engine tests: a fake clock, files with a set time stamp, and
// a child process that holds a file open for writing.
#include <QDateTime>
#include <QProcess>
#include <QString>
#include <memory>

#include "engine/ports.h"

namespace mvnz::test {

// A wall clock and a monotonic one: time passing (set, advance) moves both, a
// correction of the wall clock (stepWall) only the wall clock.
class FakeClock : public engine::Clock {
 public:
  explicit FakeClock(QDateTime t = QDateTime(QDate(2026, 3, 11), QTime(10, 0, 0))) : t_(t) {}
  QDateTime now() const override { return t_; }
  qint64 monotonicSecs() const override { return monotonic_; }
  void set(const QDateTime& t) {
    monotonic_ += t_.secsTo(t);
    t_ = t;
  }
  void advance(qint64 secs) {
    t_ = t_.addSecs(secs);
    monotonic_ += secs;
  }
  void stepWall(qint64 secs) { t_ = t_.addSecs(secs); }

 private:
  QDateTime t_;
  qint64 monotonic_ = 1000;
};

// Writes a file (creating its folder) and sets its modification time.
void writeFile(const QString& path, const QByteArray& data = "x",
               const QDateTime& mtime = QDateTime());
void setMtime(const QString& path, const QDateTime& mtime);

// A child process holding path open for writing until it is stopped.
class Writer {
 public:
  explicit Writer(const QString& path);
  ~Writer();
  bool started() const { return ok_; }
  void stop();

 private:
  QProcess proc_;
  bool ok_ = false;
};

}  // namespace mvnz::test
