/*
 * Reads and writes the manager's two preferences under kKey, gates every user-settings read and
 * write on the start-up fault check, and opens URLs and folders, starts companion programs and
 * tests regular-expression patterns. Each function stands alone; none keeps state between calls.
 */
#include "manager/services.h"

#include <QFileInfo>
#include <QUrl>

#include "library/opener.h"
#include "library/regexpr.h"
#include "library/regwrap.h"
#include "manager/identity.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/shell.h"
#include "platform/usersettings.h"

namespace mvnz::manager {

namespace {

const QString kKey = QLatin1String(kManagerKey);

// An empty folder falls back to paths::appDir(), so StartDaemon("") starts the program from the
// application's own folder.
QString folderOrOwn(const QString& folder) { return folder.isEmpty() ? paths::appDir() : folder; }

}  // namespace

ManagerPrefs LoadManagerSettings() {
  ManagerPrefs p;
  const QString size = GetRegString(kKey, QStringLiteral("ScriptIconSize"));
  // Only "Small" or a missing value gives small icons; any other text, such as "Medium", counts as
  // large.
  p.LargeScriptIcons = !size.isEmpty() && size != QLatin1String("Small");
  // Anything but "0", including an absent value, leaves the update check on.
  p.AutoCheckUpdates = GetRegString(kKey, QStringLiteral("WebUpdate")) != QLatin1String("0");
  return p;
}

bool SaveManagerSettings(const ManagerPrefs& prefs) {
  const long a = SaveRegString(kKey, QStringLiteral("ScriptIconSize"),
                               prefs.LargeScriptIcons ? QStringLiteral("Large") : QStringLiteral("Small"));
  const long b = SaveRegString(kKey, QStringLiteral("WebUpdate"),
                               prefs.AutoCheckUpdates ? QStringLiteral("1") : QStringLiteral("0"));
  // Both writes are always attempted; success needs both to return 0, and a failed first write is
  // neither retried nor undone.
  return a == 0 && b == 0;
}

void ReadUserSettings(const std::function<void(QSettings&)>& look) {
  if (usersettings::fault().isEmpty()) usersettings::read(look);  // said at start-up
}

void SaveUserSettings(const std::function<void(QSettings&)>& set) {
  if (usersettings::fault().isEmpty()) usersettings::write(set);  // said at start-up
}

QString UserSettingsFault() { return usersettings::fault(); }

bool OpenInBrowser(const QString& url) {
  const QString failed = opener::openInBrowser(url);
  // An empty message from the opener means success; otherwise that message is shown in a box.
  if (failed.isEmpty()) return true;
  prompts::message(failed, QStringLiteral("Cannot Open"), prompts::Icon::Exclamation);
  return false;
}

bool OpenFolderInExplorer(const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isDir()) return false;
  // As a file: URL, so a folder name beginning with "-" is never read as an option.
  return shell::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString());
}

bool IsWindowsNT() { return true; }

bool StartDaemon(const QString& folder) {
  return shell::startProgram(folderOrOwn(folder), QStringLiteral("mvnd"));
}

bool StartServiceInstaller(const QString& folder) {
  return shell::startProgram(folderOrOwn(folder), QStringLiteral("svcwright"));
}

bool ValidateRegExpr(const QString& pattern) {
  RegExprError error;
  // The pattern is run against a fixed sample only to fill error; the match result is discarded,
  // so true means the pattern parses, not that it matches.
  RegExpr(QStringLiteral("TestString"), pattern, 0, &error);
  return !error;
}

}  // namespace mvnz::manager
