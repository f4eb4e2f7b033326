#include "manager/filecommands.h"

#include <sys/stat.h>

#include <optional>

#include "library/version.h"
#include "manager/filters.h"
#include "manager/session.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/usersettings.h"

namespace mvnz::manager {

namespace {

// Whether something is at path: stat follows links, lstat (followLinks false) does not.
bool Present(const QString& path, bool followLinks) {
  struct stat st {};
  const QByteArray native = fileops::encodeName(path);
  return !path.isEmpty() &&
         (followLinks ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st)) == 0;
}

// Panel text of a loaded configuration.
QString pathPanel(const Session& s) {
  return s.ConfigurationNumber + QStringLiteral(", ") + s.ConfigurationPath;
}

bool askOverwrite(const QString& path) {
  return prompts::message(QStringLiteral("File <") + path + QStringLiteral("> exists, overwrite?"),
                          QStringLiteral("Configuration Exists"), prompts::Icon::None,
                          prompts::Buttons::YesNo) == prompts::Answer::Yes;
}

// Asks before a save replaces a file whose bytes nobody has seen in this session:
// "The configuration file [path] " + what, then the question.
bool askReplace(const QString& path, const QString& what, const QString& title) {
  return prompts::message(QStringLiteral("The configuration file [") + path + QStringLiteral("] ") + what +
                              QStringLiteral(".\nReplace it with the configuration shown?"),
                          title, prompts::Icon::Exclamation, prompts::Buttons::YesNo) == prompts::Answer::Yes;
}

// A save over a file whose last load failed replaces what nobody has seen.
bool askReplaceUnread(const QString& path) {
  return askReplace(path, QStringLiteral("could not be read when it was loaded"),
                    QStringLiteral("Replace Unread Configuration"));
}

// A save over a file another program wrote since this session read or wrote it would
// replace what that program wrote.
bool askReplaceChanged(const QString& path) {
  return askReplace(path, QStringLiteral("was changed by another program since it was loaded"),
                    QStringLiteral("Configuration Changed"));
}

// The digest of the file at path when it holds other bytes than this session last read
// or wrote there (a file where none stood, too); std::nullopt otherwise. Bytes that
// cannot be read tell nothing.
std::optional<QByteArray> changedOnDisk(const Session& s, const QString& path) {
  const QByteArray* known = s.knownAt(path);
  if (!known) return std::nullopt;
  std::optional<QByteArray> now = jobfile::DigestAt(path);
  // Removed: nothing another program wrote is lost.
  if (!now || now->isEmpty() || *now == *known) return std::nullopt;
  return now;
}

// Whether a save may go over what stands at path now: bytes this session last read or
// wrote there, or the bytes the user agreed to replace (*agreed). Anything else is asked
// about, and asked again when it changed while the question was open: the answer was
// given for what the question saw.
bool mayReplace(const Session& s, const QString& path, std::optional<QByteArray>* agreed) {
  for (;;) {
    const std::optional<QByteArray> asked = changedOnDisk(s, path);
    if (!asked || asked == *agreed) return true;
    if (!askReplaceChanged(path)) return false;
    if (jobfile::DigestAt(path) == asked) {
      *agreed = asked;
      return true;
    }
  }
}

// The box's sentence, then the reason on its own line (without the sentence when the
// reason repeats it).
QString WithReason(const QString& sentence, QString reason) {
  if (reason.startsWith(sentence)) reason = reason.mid(sentence.size());
  while (reason.startsWith(QLatin1Char(':')) || reason.startsWith(QLatin1Char(' '))) reason.remove(0, 1);
  return reason.isEmpty() ? sentence : sentence + QLatin1Char('\n') + reason;
}

QString fullVersion() {
  return QStringLiteral("%1.%2.%3").arg(versionMajor()).arg(versionMinor()).arg(versionRevision());
}

// Asks before a save that would change the file besides its bytes, with the writer's
// reason (less its "Error saving configuration to [path]: ").
bool askBeforeSaving(const QString& path, QString reason, const QString& cannot, const QString& then,
                     const QString& title) {
  const QString prefix = QStringLiteral("Error saving configuration to [") + path + QStringLiteral("]: ");
  if (reason.startsWith(prefix)) reason = reason.mid(prefix.size());
  return prompts::message(QStringLiteral("The configuration file [") + path + QStringLiteral("] ") + cannot +
                              QStringLiteral(" when you save it: ") + reason + QStringLiteral(".\n") + then +
                              QStringLiteral(" Save it anyway?"),
                          title, prompts::Icon::Exclamation, prompts::Buttons::YesNo) == prompts::Answer::Yes;
}

// A file whose owner a save by this user cannot keep becomes this user's only when the
// user says so: the service that reads it may then no longer be able to.
bool askOwnerChange(const QString& path, const QString& reason) {
  return askBeforeSaving(path, reason, QStringLiteral("cannot keep its owner"),
                         QStringLiteral("Saved, it becomes yours, and the account that reads it may no "
                                        "longer be able to."),
                         QStringLiteral("Owner Would Change"));
}

// A file a new one cannot stand in for whole (an ACL or another extended attribute the
// new file does not take, a second name) and that may not be written in place loses
// that only when the user says so.
bool askAttributeLoss(const QString& path, const QString& reason) {
  return askBeforeSaving(path, reason, QStringLiteral("cannot stay as it is"),
                         QStringLiteral("Saved, it loses that, and an account it let read the file may "
                                        "no longer be able to."),
                         QStringLiteral("Attributes Would Be Lost"));
}

// The box after a save; a file rewritten in place says where its old bytes are.
QString SavedText(const QString& path, const jobfile::WriteResult& result) {
  if (result.route != jobfile::WriteRoute::InPlace) return QStringLiteral("Settings have been saved!");
  return QStringLiteral("Settings have been saved!\n\nThe configuration file [%1] was rewritten in "
                        "place; its previous contents are kept in [%2].")
      .arg(path, result.keptAt);
}

// The start mode of a load before the file gave one.
constexpr int kNoStartModeRead = -1;

// A file without a start mode takes the designed one, except when it has AutoStart on:
// the daemon then starts nothing, and a save that wrote the designed mode would make
// it start. Such a file keeps no mode (and a save writes none).
void settleStartMode(jobfile::GlobalSettings& g) {
  if (g.AutoStartState != kNoStartModeRead) return;
  g.AutoStartState = g.AutoStart != 0 ? 0 : DesignGlobals().AutoStartState;
}

// Busy for the life of the object: the window disabled and the hourglass shown.
class Busy {
 public:
  explicit Busy(Session& s) : s_(s) { s_.setBusy(true); }
  ~Busy() { s_.setBusy(false); }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  Session& s_;
};

jobfile::WriteResult WriteBusy(Session& s, const jobfile::WriteOptions& options) {
  Busy busy(s);
  s.setStatus(QStringLiteral("Saving configuration....."));
  return jobfile::WriteJobFile(s.ConfigurationPath, s.model, fullVersion(), options);
}

// Writes to path, making it the current path for the write; on failure the path
// is put back as it was before.
bool writeTo(Session& s, const QString& path) {
  const QString before = s.ConfigurationPath;
  s.ConfigurationPath = path;
  s.showPath(path);
  if (WriteConfigFile(s, false)) return true;
  s.ConfigurationPath = before;
  s.showPath(s.ConfigurationNumber.isEmpty() ? before : pathPanel(s));
  return false;
}

}  // namespace

QString DefaultConfigPath() { return paths::join(paths::windowsDir(), QStringLiteral("MVNZuri.ini")); }

QString KeptCopiesDir() { return paths::join(paths::userSettingsDir(), QStringLiteral("kept")); }

bool ConfigFileExists(const QString& path) { return fileops::regularFile(path); }

bool LoadConfiguration(Session& s) {
  s.setProgress(QStringLiteral("Loading configuration....."));
  s.setStatus(QStringLiteral("Loading configuration....."));
  bool stillChanging = false;
  LoadReport report;
  report.path = s.ConfigurationPath;
  if (Present(s.ConfigurationPath, false)) {
    Busy busy(s);
    jobfile::ReadOptions options;
    options.policy = jobfile::ReadPolicy::Manager();
    // Every load starts from the design values: a key the file lacks must not come
    // from the file shown before, or a save would write it into this one.
    options.startGlobals = DesignGlobals();
    options.startGlobals.AutoStartState = kNoStartModeRead;
    options.sectionStarted = [&s](const QString& name) {
      s.setProgress(QStringLiteral("Loading [") + name + QStringLiteral("] ....."));
    };
    options.reportSaveChanges = true;  // a save writes only the model, in its own spelling
    options.digest = true;             // a save asks first when the file changed since
    // A file being written right now is read once it has settled; the window is
    // served meanwhile.
    options.settle = jobfile::SettleRule::Standard();
    jobfile::ReadResult result = jobfile::ReadJobFile(s.ConfigurationPath, options);
    report.status = result.status;
    stillChanging = result.ok() && result.stillChanging;
    if (result.status == jobfile::ReadStatus::Unreadable) {
      report.error = result.error;
      s.setStatus(QStringLiteral("Error loading configuration!"));
      s.setLoadReport(std::move(report));
      return false;
    }
    if (result.ok()) {
      s.setKnown(s.ConfigurationPath, result.digest);
      for (const jobfile::Fault& f : result.faults)
        if (!f.savedBack) report.passedOver.append(f);
      settleStartMode(result.file.Globals);
      s.ConfigurationNumber = QStringLiteral("1");
      s.showPath(pathPanel(s));
      s.replaceModel(std::move(result.file));
    }
  } else {
    // No file: the RoziRoruners in memory stay; the windows show them afresh.
    s.setKnown(s.ConfigurationPath, {});
    s.replaceModel(std::move(s.model));
  }
  s.setProgress(QStringLiteral("Configuration loaded."));
  s.setStatus(LoadedStatus(report));
  s.setLoadReport(std::move(report));
  if (stillChanging)
    prompts::message(QStringLiteral("The configuration file [") + s.ConfigurationPath +
                         QStringLiteral("] was still being written when it was read; it may be "
                                        "incomplete. Reload it before you save."),
                     QStringLiteral("Configuration Still Changing"), prompts::Icon::Exclamation);
  return true;
}

QString LoadedStatus(const LoadReport& report) {
  const qsizetype n = report.passedOver.size();
  if (n == 0) return QStringLiteral("Configuration loaded.");
  return QStringLiteral("Configuration loaded, %1 %2 passed over.")
      .arg(n)
      .arg(n == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
}

void ShowLoadError(const LoadReport& report) {
  prompts::message(WithReason(QStringLiteral("Error loading configuration from [") + report.path +
                                  QLatin1Char(']'),
                              report.error),
                   QStringLiteral("Error Loading Configuration"), prompts::Icon::Critical);
}

bool LoadConfigurationReported(Session& s) {
  if (LoadConfiguration(s)) return true;
  ShowLoadError(s.lastLoad());
  return false;
}

bool WriteConfigFile(Session& s, bool silent) {
  // A job whose input and reject filters are the same would reject every file it
  // finds: nothing is written until the user mends it.
  if (const int clash = FirstFilterCollision(s.model); clash >= 0) {
    s.setStatus(QStringLiteral("Error saving configuration!"));
    prompts::message(QStringLiteral("<Filter> and <Reject> cannot have the same value!\n\nRoziRoruner: ") +
                         s.model.RoziRoruners[clash].Name,
                     QStringLiteral("ERROR"), prompts::Icon::Exclamation);
    return false;
  }
  const bool unread = s.unreadAt(s.ConfigurationPath) && Present(s.ConfigurationPath, true);
  if (unread && !askReplaceUnread(s.ConfigurationPath)) return false;
  // Checked before every write: a question below may stay open while another program
  // writes the file.
  std::optional<QByteArray> agreed;
  const auto notReplaced = [&] {
    if (unread || mayReplace(s, s.ConfigurationPath, &agreed)) return false;
    s.setStatus(QStringLiteral("Configuration not saved."));
    return true;
  };
  if (notReplaced()) return false;
  jobfile::WriteOptions options;
  options.keepFolder = KeptCopiesDir();
  jobfile::WriteResult result = WriteBusy(s, options);
  // Each thing a save would lose is asked about once, before anything is written.
  for (;;) {
    bool allowed = false;
    if (!result.ok && result.ownerNotKept && !options.allowOwnerChange)
      allowed = options.allowOwnerChange = askOwnerChange(s.ConfigurationPath, result.error);
    else if (!result.ok && result.attributesNotKept && !options.allowAttributeLoss)
      allowed = options.allowAttributeLoss = askAttributeLoss(s.ConfigurationPath, result.error);
    else
      break;
    if (!allowed) {
      s.setStatus(QStringLiteral("Configuration not saved."));
      return false;
    }
    if (notReplaced()) return false;
    result = WriteBusy(s, options);
  }
  if (!result.ok) {
    s.setStatus(QStringLiteral("Error saving configuration!"));
    prompts::message(WithReason(QStringLiteral("Error saving configuration to [") +
                                    s.ConfigurationPath + QLatin1Char(']'),
                                result.error),
                     QStringLiteral("Error Saving Configuration"), prompts::Icon::Critical);
    return false;
  }
  s.markRead(s.ConfigurationPath);
  s.setKnown(s.ConfigurationPath, result.digest);
  // The folder of kept copies stays the account's; root's copies in it stay root's.
  if (!result.keptAt.isEmpty()) usersettings::hand(KeptCopiesDir());
  if (s.PrefsKept) SaveManagerSettings(s.prefs);
  if (!silent)
    prompts::message(SavedText(s.ConfigurationPath, result), QStringLiteral("Settings Saved"),
                     prompts::Icon::Information);
  s.setStatus(result.route == jobfile::WriteRoute::InPlace
                  ? QStringLiteral("Configuration saved, its previous contents kept in [%1].").arg(result.keptAt)
                  : QStringLiteral("Configuration saved."));
  return true;
}

void FileOpen(Session& s, ConfigChoosers& choosers) {
  const QString before = s.ConfigurationPath;
  const QString chosen = choosers.SelectConfigFile();
  choosers.repaint();
  if (chosen.isEmpty()) return;
  s.ConfigurationPath = chosen;
  if (!LoadConfigurationReported(s)) s.ConfigurationPath = before;
}

void SaveAs(Session& s, ConfigChoosers& choosers) {
  const QString chosen = choosers.SelectSaveConfigFile();
  choosers.repaint();
  if (chosen.isEmpty()) return;
  if (ConfigFileExists(chosen) && !askOverwrite(chosen)) return;
  if (writeTo(s, chosen)) LoadConfigurationReported(s);
}

void Save2Default(Session& s) {
  const QString path = DefaultConfigPath();
  if (ConfigFileExists(path) && !askOverwrite(path)) return;
  if (writeTo(s, path)) LoadConfigurationReported(s);
}

void OpenDefault(Session& s) {
  const QString path = DefaultConfigPath();
  if (!ConfigFileExists(path)) {
    prompts::beep();
    return;
  }
  const QString before = s.ConfigurationPath;
  s.ConfigurationPath = path;
  s.showPath(path);
  if (!LoadConfigurationReported(s)) {
    s.ConfigurationPath = before;
    s.showPath(s.ConfigurationNumber.isEmpty() ? before : pathPanel(s));
  }
}

}  // namespace mvnz::manager
