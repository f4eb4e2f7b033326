#pragma once
// The steps of an uninstall, each adding what it did to a summary.
#include <QList>
#include <QString>
#include <functional>

namespace mvnz::deployer {

inline constexpr char kProductKey[] = "HKEY_LOCAL_MACHINE\\Software\\Orvendel\\MervaneZuri";
// How often a removal that is still running is said to be awaited.
inline constexpr int kWaitReportMs = 10000;

struct Summary {
  enum class Kind { Removed, Failed, Skipped };
  struct Line {
    Kind kind;
    QString text;
  };
  QList<Line> lines;
  void add(Kind kind, const QString& text) { lines.append({kind, text}); }
  bool anyFailed() const;
  // "Removed:" / "Not removed:" / "Left alone:" groups, one line per step.
  QString Text() const;
};

// Runs "svcwright -remove" from programFolder and waits for its end without a time
// limit (a service stop may take minutes); every reportMs of the wait, waiting is told
// the seconds waited so far.
void RemoveService(const QString& programFolder, Summary& summary,
                   const std::function<void(int seconds)>& waiting = {},
                   int reportMs = kWaitReportMs);
// Deletes the configuration file only when it is a regular file (not a link) that
// may be written.
void RemoveConfigFile(const QString& path, Summary& summary);
// Deletes the product key with everything below it; the maker key stays.
void RemoveRegistryKeys(Summary& summary);

// What to remove; the initial ticks are the service only.
struct Ticks {
  bool service = true, config = false, registry = false;
};

inline constexpr char kCaption[] = "Mervane Zuri Uninstall";

// Carries out the ticked steps in order (service, configuration file, registry keys
// after their own question through the prompt service), each once the one before has
// ended, even when it failed; step is told each step as it begins, and every reportMs
// while the service's removal is awaited ("Removing the service ... still waiting
// after 10 s").
Summary RemoveTicked(const QString& programFolder, const Ticks& ticks,
                     const std::function<void(const QString&)>& step,
                     int reportMs = kWaitReportMs);
// The summary's box, through the prompt service.
void ShowSummary(const Summary& summary);
// The removal where no window can be shown: the ticks asked as questions through the
// prompt service (or the initial ticks, unasked), the steps carried out and the
// summary shown. Returns the program's exit status (0, as after the window).
int RemoveWithoutWindow(const QString& programFolder, bool initialTicks);

}  // namespace mvnz::deployer
