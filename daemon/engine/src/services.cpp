/*
 * Carries the engine's side effects through replaceable ports and keeps each RoziRoruner's due
 * moment. The constructor fills any port left empty with a system default, and later calls reach
 * the clock, pump, files and probe through them. rememberDue stores a due moment by index together
 * with the NextRun text it was made for; dueTime and secondsToDue use that record only while the
 * text still matches, otherwise they parse NextRun again. Warnings about unreadable files and
 * blind folders are kept in sets, so each is logged once.
 */
#include "daemon/logging.h"
#include "library/dates.h"
#include "engine/engine.h"
#include "engine/interpreter.h"
#include "engine/leaseprobe.h"
#include "engine/stability.h"

#include <cerrno>

namespace mvnz::engine {

using mvnd::Daemon;

EngineServices::EngineServices(EnginePorts ports) : ports_(std::move(ports)) {
  if (!ports_.clock) ports_.clock = std::make_shared<SystemClock>();
  if (!ports_.pump) ports_.pump = std::make_shared<QtPump>();
  if (!ports_.files) ports_.files = std::make_shared<FileOperations>();
  if (!ports_.probe) ports_.probe = std::make_shared<LeaseProbe>();
  pump_.setPump(ports_.pump.get());
}

void EngineServices::log(Daemon& d, int index, const QString& source, const QString& message,
                         int level, const QString& timeText) {
  // An injected log callback takes every message in place of WriteLogLine.
  if (ports_.log)
    ports_.log(source, message, level, timeText, index);
  else
    mvnd::WriteLogLine(d, source, message, level, timeText, index);
}

ExpansionContext EngineServices::expansionContext(Daemon& d, int index) {
  // The callback captures d and this by reference, so the context must not be used after either is
  // gone.
  return MakeExpansionContext(d, index, ports_.clock.get(), &owners_,
                              [this, &d, index](const QString& message, int level) {
                                log(d, index, kRunnerSource, message, level);
                              });
}

QString EngineServices::expand(Daemon& d, int index, const QString& text) {
  // Text without '<' comes back as it is, without running the interpreter.
  if (!text.contains(QLatin1Char('<'))) return text;
  return CommandInterpreter(text, expansionContext(d, index));
}

StabilityCheck EngineServices::stabilityCheck(Daemon& d, int index) {
  StabilityCheck c;
  c.probe = ports_.probe.get();
  c.nowSecs = ports_.clock->secsSinceEpoch();
  const int i = index;
  // An index outside the list, such as -1, gets a stable timer of -1.
  c.stableTimer =
      (i >= 0 && i < d.jobs.RoziRoruners.size()) ? d.jobs.RoziRoruners[i].StableTimer : -1;
  c.processReadOnly = d.settings.ProcessReadOnly == 1;
  c.showUnstableMessages = d.settings.ShowUnstableMessages;
  c.log = [this, &d, index](const QString& message, int level) {
    log(d, index, kRunnerSource, message, level);
  };
  c.opened = [this, &d, index](const QString& path, int error) {
    noteReadable(d, index, path, error);
  };
  c.blind = [this, &d, index](const QString& path) { noteBlind(d, index, path); };
  return c;
}

void EngineServices::noteReadable(Daemon& d, int index, const QString& path, int error) {
  // A file that vanished is no longer listed; only one that stays is worth a word.
  if (error == 0 || error == ENOENT) {
    if (!unreadable_.isEmpty()) unreadable_.remove(path);
    return;
  }
  if (unreadable_.contains(path)) return;
  unreadable_.insert(path);
  log(d, index, kRunnerSource,
      QStringLiteral("WARNING: File [%1] cannot be read [%2]").arg(path, qt_error_string(error)),
      1);
}

void EngineServices::noteBlind(Daemon& d, int index, const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  // The folder is the text before the last slash; a path with no slash, or one only at the start,
  // gives "/", so "/a.txt" and "a.txt" both give "/".
  const QString folder = slash > 0 ? path.left(slash) : QStringLiteral("/");
  if (blindFolders_.contains(folder)) return;
  blindFolders_.insert(folder);
  log(d, index, kSystemSource,
      QStringLiteral("WARNING: Cannot tell whether other processes hold files in [%1] open; "
                     "a file there is taken only once unchanged for its stable time")
          .arg(folder),
      1);
}

QString EngineServices::fileStatus(Daemon& d, int index, const QString& path) {
  return GetFileStatus(path, stabilityCheck(d, index));
}

QString EngineServices::fileStatus(Daemon& d, int index, const QString& path,
                                   const struct stat& st) {
  return GetFileStatus(path, st, stabilityCheck(d, index));
}

void EngineServices::runScript(Daemon& d, int index) {
  // An injected script runner replaces the whole built-in run, ScriptPorts included.
  if (ports_.runScript) {
    ports_.runScript(d, *this, index);
    return;
  }
  ScriptPorts p;
  p.clock = ports_.clock.get();
  p.pump = &pump_;
  p.files = ports_.files.get();
  p.createObject = ports_.factory;
  p.log = ports_.log;
  p.owners = &owners_;
  RunCommandScript(d, index, p);
}

void EngineServices::rememberDue(int index, const QString& text, const QDateTime& at) {
  // With no monotonic moment given, secondsToDue counts against the wall clock's epoch seconds.
  rememberDue(index, text, at, at.toSecsSinceEpoch());
}

void EngineServices::rememberDue(int index, const QString& text, const QDateTime& at,
                                 qint64 secs, std::optional<qint64> monotonic) {
  due_.insert(index, Due{text, at, secs, monotonic});
}

QDateTime EngineServices::dueTime(const Daemon& d, int index) const {
  if (index < 0 || index >= d.jobs.RoziRoruners.size()) return {};
  const QString& text = d.jobs.RoziRoruners[index].NextRun;
  const auto it = due_.constFind(index);
  // A stored moment counts only while NextRun still holds the text it was made for; any other text
  // is parsed with the short date pattern, and an unparsable one gives an invalid QDateTime.
  if (it != due_.constEnd() && it->text == text) return it->at;
  const auto parsed = ParseDateTimeText(text, d.settings.ShortDatePattern);
  return parsed ? *parsed : QDateTime();
}

const QString& EngineServices::dayText(const QDate& day) {
  // Formats again only when the day changes, so repeated checks on one day share one string.
  if (day != textDay_ || dayText_.isEmpty()) {
    textDay_ = day;
    dayText_ = FormatDay(day);
  }
  return dayText_;
}

const QString& EngineServices::dueText(qint64 secs, const QDateTime& at) {
  // RoziRoruners due in the same second share one formatted text.
  if (dueSecs_ != secs) {
    dueSecs_ = secs;
    dueText_ = FormatDueTime(at);
  }
  return dueText_;
}

std::optional<qint64> EngineServices::secondsToDue(const mvnd::Daemon& d, int index) const {
  if (index < 0 || index >= d.jobs.RoziRoruners.size()) return std::nullopt;
  const auto it = due_.constFind(index);
  if (it != due_.constEnd() && it->text == d.jobs.RoziRoruners[index].NextRun)
    return it->monotonic ? *it->monotonic - monotonicSecs() : it->secs - nowSecs();
  const QDateTime at = dueTime(d, index);
  if (!at.isValid()) return std::nullopt;
  return at.toSecsSinceEpoch() - nowSecs();
}

}  // namespace mvnz::engine
