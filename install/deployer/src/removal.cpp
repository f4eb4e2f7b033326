/*
 * Carries out the deployer's removal of the ticked parts: the service, by running svcwright with
 * -remove, the configuration file and the product's registry keys. Each outcome becomes a Removed,
 * Failed or Skipped line in a Summary. RemoveTicked runs the parts in that fixed order and hands a
 * progress text to its step callback before each one. RemoveWithoutWindow asks the three questions
 * through prompts, writes progress to stderr, and then ShowSummary shows the grouped text with an
 * icon that depends on whether any line failed.
 */
#include "deployer/removal.h"

#include <sys/stat.h>

#include <cstdio>

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include "deployer/modreg.h"
#include "library/childrun.h"
#include "library/exitstatus.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/prompts.h"

namespace mvnz::deployer {

namespace {

using Kind = Summary::Kind;

const QString kSep = QStringLiteral("\\");

// Deletes path\name for each direct subkey of path, listed before the first deletion.
void DeleteSubKeys(const QString& path) {
  // The list is taken once, before any deletion. Failures are ignored here: RemoveRegistryKeys
  // judges the result by testing the product key afterwards.
  for (const QString& name : EnumRegSubKeys(path)) DeleteRegKey(path + kSep + name);
}

// Why the product key is still there after its deletion: an account that may not write
// the machine's store deleted it from its own store alone.
QString WhyKeysStay(const QString& deletion) {
  const QString machine = paths::machineRegistryDir();
  // A registry directory that differs from the machine's marks an account that cannot write the
  // machine's store.
  if (paths::registryDir() != machine)
    return QStringLiteral("this account may not write the machine's store [%1]; run deployer "
                          "as root")
        .arg(machine);
  // Otherwise the store's own reason, or a fixed text when it gave none.
  return deletion.isEmpty() ? QStringLiteral("still there after its deletion") : deletion;
}

}  // namespace

bool Summary::anyFailed() const {
  return std::any_of(lines.begin(), lines.end(),
                     [](const Line& l) { return l.kind == Kind::Failed; });
}

// Groups lines by kind in the fixed order Removed, Failed, Skipped, whatever order they were added
// in, and leaves out empty groups. One Removed "the service" and one Skipped line give
// "Removed:\r\n  the service\r\n\r\nLeft alone:\r\n  ...".
QString Summary::Text() const {
  const struct {
    Kind kind;
    const char* heading;
  } groups[] = {
      {Kind::Removed, "Removed:"}, {Kind::Failed, "Not removed:"}, {Kind::Skipped, "Left alone:"}};
  QStringList parts;
  for (const auto& g : groups) {
    QStringList group;
    for (const Line& l : lines)
      if (l.kind == g.kind) group << QStringLiteral("  ") + l.text;
    if (!group.isEmpty()) parts << QLatin1String(g.heading) + QStringLiteral("\r\n") +
                                       group.join(QStringLiteral("\r\n"));
  }
  return parts.isEmpty() ? QStringLiteral("Nothing was removed.")
                         : parts.join(QStringLiteral("\r\n\r\n"));
}

// Runs svcwright -remove from programFolder with its output forwarded. While it runs, the timer
// calls waiting every reportMs with the whole seconds waited so far, and the child's exit status
// picks the summary line.
void RemoveService(const QString& programFolder, Summary& summary,
                   const std::function<void(int seconds)>& waiting, int reportMs) {
  // The wait runs the event loop, so the timer tells how long it has lasted.
  QElapsedTimer waited;
  waited.start();
  QTimer report;
  report.setTimerType(Qt::PreciseTimer);
  report.setInterval(reportMs);
  QObject::connect(&report, &QTimer::timeout, [&] {
    // Adding 500 rounds to the nearest second: 1499 ms gives 1 s, and 1500 ms gives 2 s.
    if (waiting) waiting(int((waited.elapsed() + 500) / 1000));
  });
  report.start();
  const ChildRun run = RunChild(programFolder, QStringLiteral("svcwright"),
                                {QStringLiteral("-remove")}, -1, ChildOutput::Forward);
  // Stopped at once, so waiting is never called after the child's outcome is known.
  report.stop();
  switch (run.state) {
    case ChildRun::State::NotStarted:
      summary.add(Kind::Failed, QStringLiteral("the service: %1").arg(run.errorText));
      return;
    case ChildRun::State::Crashed:
      summary.add(Kind::Failed, QStringLiteral("the service: %1 ended abnormally").arg(run.program));
      return;
    case ChildRun::State::StillRunning:  // not without a limit
    case ChildRun::State::Exited:
      break;
  }
  // Only these two statuses count as success or as skipped; any other status is a failure that
  // names the status.
  if (run.exitCode == kExitOk)
    summary.add(Kind::Removed, QStringLiteral("the service"));
  else if (run.exitCode == kExitNotInstalled)
    summary.add(Kind::Skipped, QStringLiteral("the service: not installed"));
  else
    summary.add(Kind::Failed, QStringLiteral("the service: %1 -remove ended with status %2")
                                  .arg(run.program)
                                  .arg(run.exitCode));
}

void RemoveConfigFile(const QString& path, Summary& summary) {
  struct stat st {};
  // lstat examines a symbolic link itself rather than its target, so a link is reported as not a
  // regular file. Any lstat failure is reported as "not there".
  if (::lstat(fileops::encodeName(path).constData(), &st) != 0) {
    summary.add(Kind::Skipped, QStringLiteral("the configuration file %1: not there").arg(path));
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    summary.add(Kind::Failed,
                QStringLiteral("the configuration file %1: not a regular file").arg(path));
    return;
  }
  // The read-only rule: no write permission bit means the file is kept, also for root.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    summary.add(Kind::Failed, QStringLiteral("the configuration file %1: read-only").arg(path));
    return;
  }
  const fileops::Outcome out = fileops::deleteFile(path);
  if (out.ok())
    summary.add(Kind::Removed, QStringLiteral("the configuration file %1").arg(path));
  else
    summary.add(Kind::Failed,
                QStringLiteral("the configuration file %1: %2").arg(path, out.errorText));
}

void RemoveRegistryKeys(Summary& summary) {
  const QString product = QLatin1String(kProductKey);
  // If kProductKey is not under HKEY_LOCAL_MACHINE, RegKeyExists is false and the keys are
  // reported as not there.
  if (!RegKeyExists(product)) {
    summary.add(Kind::Skipped, QStringLiteral("the registry keys %1: not there").arg(product));
    return;
  }
  // Bottom-up, one level at a time, as a store that deletes only childless keys
  // would need; each deletion takes the whole tree below it.
  for (const char* area : {"Daemon", "Manager", "Plugins"})
    DeleteSubKeys(product + kSep + QLatin1String(area));
  // Then the product's remaining direct subkeys, including the three areas themselves.
  DeleteSubKeys(product);
  QString why;
  // The result is not used: the existence test below decides. A deletion that reported success but
  // left the key in place therefore still counts as a failure.
  DeleteRegKey(product, &why);
  if (RegKeyExists(product))
    summary.add(Kind::Failed,
                QStringLiteral("the registry keys %1: %2").arg(product, WhyKeysStay(why)));
  else
    summary.add(Kind::Removed, QStringLiteral("the registry keys %1").arg(product));
}

// Calls step before each ticked part. The registry part also needs a Yes to its own question, so
// ticking it alone removes nothing.
Summary RemoveTicked(const QString& programFolder, const Ticks& ticks,
                     const std::function<void(const QString&)>& step, int reportMs) {
  Summary summary;
  if (ticks.service) {
    const QString removing = QStringLiteral("Removing the service ...");
    step(removing);
    RemoveService(
        programFolder, summary,
        [&](int seconds) {
          // For example "Removing the service ... still waiting after 12 s", sent every reportMs.
          step(removing + QStringLiteral(" still waiting after %1 s").arg(seconds));
        },
        reportMs);
  }
  if (ticks.config) {
    step(QStringLiteral("Removing the configuration file ..."));
    RemoveConfigFile(paths::configFile(), summary);
  }
  if (ticks.registry) {
    step(QStringLiteral("Removing the registry keys ..."));
    // Any answer other than Yes leaves the keys and records them as skipped.
    if (prompts::message(QStringLiteral("Are you sure you want to remove all registry-keys?"),
                         QStringLiteral("Remove Registry-Keys"), prompts::Icon::None,
                         prompts::Buttons::YesNo) == prompts::Answer::Yes)
      RemoveRegistryKeys(summary);
    else
      summary.add(Kind::Skipped, QStringLiteral("the registry keys (not confirmed)"));
  }
  return summary;
}

int RemoveWithoutWindow(const QString& programFolder, bool initialTicks) {
  const auto ask = [](const char* what) {
    return prompts::message(QLatin1String(what) + QLatin1Char('?'), QLatin1String(kCaption),
                            prompts::Icon::Question,
                            prompts::Buttons::YesNo) == prompts::Answer::Yes;
  };
  Ticks ticks;
  // With initialTicks set, no question is asked and the Ticks keep their initial values.
  if (!initialTicks) {
    ticks.service = ask("Remove Service");
    ticks.config = ask("Remove Configuration (ini-files)");
    ticks.registry = ask("Remove Registry Keys");
  }
  const Summary summary = RemoveTicked(programFolder, ticks, [](const QString& s) {
    // Each progress text, including each waiting update, becomes its own stderr line in the local
    // 8-bit encoding.
    const QByteArray line = (s + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
  });
  ShowSummary(summary);
  // The status is 0 even when parts failed; failure shows only through the summary's icon.
  return 0;
}

void ShowSummary(const Summary& summary) {
  prompts::message(summary.Text(), QLatin1String(kCaption),
                   summary.anyFailed() ? prompts::Icon::Exclamation : prompts::Icon::Information);
}

}  // namespace mvnz::deployer
