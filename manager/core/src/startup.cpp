/*
 * Runs the manager's start-up on a Session and builds the texts for a refused second instance and
 * an initialisation error. InitManager resets the session, loads the plug-ins into a new
 * catalogue, takes the configuration path from the command line and reads the preferences only
 * when user settings are usable. It then starts the update check if asked, loads the configuration
 * and sets Initialised last. BeginExit relies on Initialised and PrefsKept to decide whether the
 * preferences are saved.
 */
#include "manager/startup.h"

#include <unistd.h>

#include "library/common.h"
#include "manager/filecommands.h"
#include "manager/session.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/prompts.h"

namespace mvnz::manager {

namespace {

// Image lists that only count, for a start-up without windows.
class CountingPictures : public PictureSink {
 public:
  int count() const override { return count_; }
  // Every picture is accepted and only counted, never stored.
  bool add(const QString&, const QString&, QString*) override {
    ++count_;
    return true;
  }

 private:
  // Counting starts at kDesignPictures, so after three additions count() is kDesignPictures + 3.
  int count_ = kDesignPictures;
};

}  // namespace

QString ConfigPathFromCommandLine(const QStringList& arguments, const QString& defaultPath) {
  // The arguments are joined with spaces, so {"/tmp/my", "jobs.ini"} becomes "/tmp/my jobs.ini";
  // no arguments give defaultPath.
  const QString line = arguments.join(QLatin1Char(' '));
  return line.isEmpty() ? defaultPath : line;
}

void InitManager(Session& s, const QStringList& arguments, StartupHooks& hooks) {
  // Initialised stays false until the last step, so a BeginExit during start-up saves no
  // preferences.
  s.Initialised = false;
  s.ConfigurationPath = DefaultConfigPath();
  s.ClearRoziRoruners();
  s.prefs = ManagerPrefs{};
  InitKnownPlugins();
  s.HelpFile = paths::helpFile();
  // The counting sink is used only when no pictures hook is given, and it lives until the end of
  // start-up.
  CountingPictures counting;
  s.catalog = Catalog();
  s.catalog.LoadPlugins(paths::bundledDir(paths::Bundled::Icons),
                        hooks.pictures ? *hooks.pictures : counting, hooks.progress);
  s.ConfigurationPath = ConfigPathFromCommandLine(arguments, s.ConfigurationPath);
  // Preferences that could not be kept are not read either: the run keeps the design
  // values, and says so.
  const QString settingsFault = UserSettingsFault();
  s.PrefsKept = settingsFault.isEmpty();
  if (s.PrefsKept)
    s.setPrefs(LoadManagerSettings());
  else
    prompts::message(QStringLiteral("This user's settings cannot be read or kept: ") + settingsFault +
                         QStringLiteral(".\nThe configuration manager runs with its design "
                                        "preferences and does not keep changes to them."),
                     QStringLiteral("Preferences Not Available"), prompts::Icon::Exclamation);
  // This reads the loaded preferences, or the design value when the settings could not be read.
  if (s.prefs.AutoCheckUpdates && hooks.startWebUpdate) hooks.startWebUpdate();
  // A file that cannot be read leaves the run with no RoziRoruners; the main window,
  // once shown, says why (see the session's load report).
  if (!LoadConfiguration(s)) s.replaceModel(std::move(s.model));
  if (!IsMdacInstalled() && hooks.showDataAccessNotice) hooks.showDataAccessNotice();
  s.Initialised = true;
}

QString InstanceRefusal(const process::InstanceLock& lock) {
  // An error from the lock itself takes precedence over any holder details.
  if (!lock.error().isEmpty()) return lock.error();
  const process::LockHolder& holder = lock.holder();
  // A negative uid means the holder's account is unknown; only a known uid that differs from the
  // effective one gives the other-account text.
  if (holder.uid >= 0 && holder.uid != qint64(::geteuid()))
    return QStringLiteral("The instance lock of Configuration-Manager is held by another account "
                          "(%1)!")
        .arg(holder.text());
  return QStringLiteral("Another instance of Configuration-Manager is already running!");
}

QString InitErrorText(const QString& why) {
  return QStringLiteral("Error during initialization!\r\n") + why;
}

bool BeginExit(Session& s) {
  // A second call returns false, so the exit work runs once.
  if (s.Exiting) return false;
  s.Exiting = true;
  // The result of SaveManagerSettings is not checked; exit goes on either way.
  if (s.Initialised && s.PrefsKept) SaveManagerSettings(s.prefs);
  return true;
}

}  // namespace mvnz::manager
