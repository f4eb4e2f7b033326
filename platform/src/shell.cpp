/*
 * Runs desktop helper programs. query runs a short program with time limits and returns its
 * trimmed output. defaultBrowser and openInBrowser build on it, while openUrl and startProgram
 * start programs detached with standard input from the null device. openInBrowser first checks
 * that a default browser is set, then hands the URL to xdg-open, and reports any failure as one
 * sentence.
 */
#include "platform/shell.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "platform/paths.h"

namespace mvnz::shell {
namespace {

// Output of a short query program; "" when it is missing, fails or hangs.
QString query(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.setStandardInputFile(QProcess::nullDevice());
  p.start(program, args, QIODevice::ReadOnly);
  // Five seconds to start and ten to finish; a program still running is killed and given a second
  // to end before QProcess goes away.
  if (!p.waitForStarted(5000)) return {};
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished(1000);
    return {};
  }
  // A crash or a nonzero exit counts as no answer, the same as a missing program.
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
  return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

}  // namespace

QString defaultBrowser() {
  QString browser = query(QStringLiteral("xdg-settings"),
                          {QStringLiteral("get"), QStringLiteral("default-web-browser")});
  // Falls back to the handler of text/html when xdg-settings gives nothing.
  if (browser.isEmpty())
    browser = query(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                 QStringLiteral("text/html")});
  return browser;
}

QString urlOpener() { return QStandardPaths::findExecutable(QStringLiteral("xdg-open")); }

QString urlRefusal(const QString& url) {
  if (url.startsWith(QLatin1Char('-')))
    return QStringLiteral("it begins with \"-\", which the URL opener takes for an option");
  return {};
}

bool openUrl(const QString& url) {
  if (!urlRefusal(url).isEmpty()) return false;
  QProcess p;
  p.setProgram(QStringLiteral("xdg-open"));
  p.setArguments({url});
  p.setStandardInputFile(QProcess::nullDevice());
  // The result tells only whether xdg-open started, not whether it opened the URL.
  return p.startDetached();
}

QString openInBrowser(const QString& url) {
  QString why;
  if (defaultBrowser().isEmpty())
    why = QStringLiteral("no web browser is set up");
  else if (!openUrl(url))
    why = QStringLiteral("the desktop's opener xdg-open could not be started");
  if (why.isEmpty()) return {};
  const QUrl target(url);
  return u'[' + (target.isLocalFile() ? target.toLocalFile() : url) + QStringLiteral("] could not be opened: ") +
         why + u'.';
}

bool startProgram(const QString& folder, const QString& name, const QStringList& args) {
  const QString program = paths::join(folder, name);
  const QFileInfo info(program);
  // A missing or non-executable file gives false before anything is started.
  if (!info.isFile() || !info.isExecutable()) return false;
  QProcess p;
  p.setProgram(program);
  p.setArguments(args);
  p.setWorkingDirectory(folder);
  p.setStandardInputFile(QProcess::nullDevice());
  return p.startDetached();
}

}  // namespace mvnz::shell
