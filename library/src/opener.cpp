/*
 * Opens an address with the desktop's opener and reports any failure as text: refusal checks the
 * address, runs xdg-open through RunChild and maps its outcome to a reason, and openInBrowser adds
 * the address to that reason.
 */
#include "library/opener.h"

#include <QFileInfo>
#include <QUrl>

#include "library/childrun.h"
#include "platform/shell.h"

namespace mvnz::opener {

QString refusal(const QString& url, int limitMs) {
  if (const QString why = shell::urlRefusal(url); !why.isEmpty()) return why;
  const QFileInfo opener(shell::urlOpener());
  if (opener.fileName().isEmpty()) return QStringLiteral("the desktop's opener xdg-open could not be started");
  // Runs the opener with the address as its one argument, forwarding its output and checking every
  // 100 ms up to limitMs.
  const ChildRun run = RunChild(opener.path(), opener.fileName(), {url}, limitMs, ChildOutput::Forward, 100);
  switch (run.state) {
    // An opener still running at the limit counts as success; it is left to run on.
    case ChildRun::State::StillRunning: return {};
    case ChildRun::State::Exited:
      if (run.exitCode == 0) return {};
      return QStringLiteral("the desktop's opener xdg-open ended with status %1").arg(run.exitCode);
    case ChildRun::State::Crashed: return QStringLiteral("the desktop's opener xdg-open was ended by a signal");
    case ChildRun::State::NotStarted: break;
  }
  return QStringLiteral("the desktop's opener xdg-open could not be started: ") + run.errorText;
}

QString openInBrowser(const QString& url, int limitMs) {
  const QString why =
      shell::defaultBrowser().isEmpty() ? QStringLiteral("no web browser is set up") : refusal(url, limitMs);
  if (why.isEmpty()) return {};
  const QUrl target(url);
  return u'[' + (target.isLocalFile() ? target.toLocalFile() : url) + QStringLiteral("] could not be opened: ") +
         why + u'.';
}

}  // namespace mvnz::opener
