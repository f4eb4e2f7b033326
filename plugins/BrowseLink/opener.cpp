#include "opener.h"

#include <QFileInfo>

#include "library/catalogue.h"
#include "library/childrun.h"
#include "platform/shell.h"

namespace mvnz::browselink {

namespace {

using P = catalogue::param::BrowseLink;

// How long the script waits for the opener's answer (events keep running meanwhile).
// An opener still running then has started the browser and is taken as accepted.
constexpr int kOpenerAnswerMs = 15000;

// True when the opener took the URL: it ended with status 0, or is still at work.
bool Opened(const QString& url) {
  const QFileInfo opener(shell::urlOpener());
  if (opener.fileName().isEmpty()) return false;
  const ChildRun run =
      RunChild(opener.path(), opener.fileName(), {url}, kOpenerAnswerMs, ChildOutput::Forward, 100);
  return run.state == ChildRun::State::StillRunning ||
         (run.state == ChildRun::State::Exited && run.exitCode == 0);
}

}  // namespace

bool OpenLink(const QStringList& data, bool autoLog, const LogFn& log) {
  const QString url = data.value(P::Url);
  if (autoLog) log(QStringLiteral("Opening URL [") + url + QStringLiteral("]....."), 0);
  if (shell::defaultBrowser().isEmpty()) {
    log(QStringLiteral("ERROR_BROWSE-LINK: Cannot find default browser!"), 2);
    return true;
  }
  if (const QString why = shell::urlRefusal(url); !why.isEmpty()) {
    log(QStringLiteral("ERROR_BROWSE-LINK: Cannot browse link [") + url + QStringLiteral("] [") +
            why + QStringLiteral("]"),
        2);
    return true;
  }
  if (!Opened(url)) {
    log(QStringLiteral("ERROR_BROWSE-LINK: Cannot browse link [") + url + QStringLiteral("]"), 2);
    return true;
  }
  return false;
}

}  // namespace mvnz::browselink
