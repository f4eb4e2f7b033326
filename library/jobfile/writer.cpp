// The configuration file's exact bytes, and writing them so that a failure keeps the
// old file and the daemon can still read the new one: every value is checked before
// anything is written, the text goes to a temporary file beside the target that takes
// the old file's owner, group, mode and extended attributes (its ACL among them), and
// only a complete file replaces the old one. Where the folder takes no new file, or a
// new file would not keep all that (or the file's other names), but the file may be
// written, it is rewritten in place once its old bytes are kept aside.
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "jobfile_internal.h"
#include "library/catalogue.h"
#include "library/jobfile.h"
#include "library/version.h"
#include "platform/fileops.h"

namespace mvnz::jobfile {

namespace {

const QString kSeparator = QStringLiteral("]~[");
const QString kEol = QStringLiteral("\r\n");

QString SystemVersionText() {
  return QStringLiteral("%1.%2.%3").arg(versionMajor()).arg(versionMinor()).arg(versionRevision());
}

// What a value holds that its line cannot carry; empty when it can be written. Only a
// command's name and parameters are split at "]~[".
enum class ValueKind { Plain, CommandPart };
QString Unwritable(QStringView value, ValueKind kind) {
  const QString what = kind == ValueKind::CommandPart ? catalogue::Unstorable(value)
                                                      : catalogue::UnstorableValue(value);
  return what.isEmpty() ? QString() : QStringLiteral("holds ") + what;
}

// Collects the first value the file cannot carry, named as the user knows it. Field
// names are built only for that one value.
class Checker {
 public:
  void Owner(const QString& owner) { owner_ = owner; }
  template <typename Name>
  void Text(const QString& value, Name field, ValueKind kind = ValueKind::Plain) {
    if (!error_.isEmpty()) return;
    const QString why = Unwritable(value, kind);
    if (!why.isEmpty()) Fail(field(), why);
  }
  void Integer(int value, const QString& field) {
    if (error_.isEmpty() && (value < -32768 || value > 32767))
      Fail(field, QStringLiteral("is beyond -32768 to 32767"));
  }
  void Number(double value, const QString& field) {
    if (error_.isEmpty() && !std::isfinite(value)) Fail(field, QStringLiteral("is no number"));
  }
  void Fail(const QString& field, const QString& why) {
    if (error_.isEmpty())
      error_ = QStringLiteral("<%1>%2 %3; the configuration was not saved").arg(field, owner_, why);
  }
  const QString& error() const { return error_; }

 private:
  QString owner_;
  QString error_;
};

QString JobOwner(const RoziRoruner& r) { return QStringLiteral(" of RoziRoruner [%1]").arg(r.Name); }

// A field name that is simply the key.
auto KeyName(const KeySpec& spec) {
  return [&spec] { return QString::fromLatin1(spec.key); };
}

void CheckGlobals(const GlobalSettings& g, Checker& c) {
  c.Owner(QStringLiteral(" of [CONFIGURATION]"));
  for (const KeySpec& spec : Keys()) {
    if (spec.section != SectionKind::Global) continue;
    if (const QString* text = GlobalText(g, spec.field)) c.Text(*text, KeyName(spec));
    if (spec.form == ValueForm::Switch) c.Integer(SwitchValue(g, spec.field), spec.key);
  }
  for (int n = 1; n <= kConstantCount; ++n)
    c.Text(g.GlobalConstants[n], [n] { return QStringLiteral("GlobalConstant %1").arg(n); });
  c.Integer(g.AutoStartState, QStringLiteral("AutoStartState"));
  if (g.ShowUnstableMessages)
    c.Text(*g.ShowUnstableMessages, [] { return QStringLiteral("ShowUnstableMessages"); });
}

void CheckJob(const RoziRoruner& r, Checker& c) {
  c.Owner(JobOwner(r));
  c.Text(r.Name, [] { return QStringLiteral("Name"); });
  if (r.Name.compare(QLatin1String("CONFIGURATION"), Qt::CaseInsensitive) == 0)
    c.Fail(QStringLiteral("Name"), QStringLiteral("is the name of the global settings"));
  for (const KeySpec& spec : Keys()) {
    if (spec.section != SectionKind::Job) continue;
    if (const QString* text = JobText(r, spec.field)) c.Text(*text, KeyName(spec));
    if (spec.form == ValueForm::Integer) c.Integer(JobIntegerValue(r, spec.field), spec.key);
  }
  c.Number(r.StableTimer, QStringLiteral("StableTimer"));
  for (int n = 1; n <= kConstantCount; ++n)
    c.Text(r.LocalConstants[n], [n] { return QStringLiteral("Constant %1").arg(n); });
  for (qsizetype i = 0; i < r.Commands.size(); ++i) {
    const CommandEntry& e = r.Commands[i];
    c.Text(e.Name, [i] { return QStringLiteral("Command %1").arg(i + 1); }, ValueKind::CommandPart);
    for (int k = 1; k <= kParameterCount; ++k)
      c.Text(e.Data[k], [i, k] { return QStringLiteral("Command %1 parameter %2").arg(i + 1).arg(k); },
             ValueKind::CommandPart);
  }
}

// Job names must differ in more than case: both programs find a section by its name
// without regard to case.
void CheckNames(const QList<RoziRoruner>& jobs, Checker& c) {
  QHash<QString, const RoziRoruner*> seen;
  for (const RoziRoruner& r : jobs) {
    const QString upper = r.Name.toUpper();
    if (const RoziRoruner* first = seen.value(upper)) {
      c.Owner(JobOwner(r));
      c.Fail(QStringLiteral("Name"), QStringLiteral("differs only in case from [%1]").arg(first->Name));
      return;
    }
    seen.insert(upper, &r);
  }
}

// The file's text, built line by line, every value as the caller gives it: the keys
// written trimmed are trimmed by their callers, the others keep their blanks.
class Text {
 public:
  Text() { out_.reserve(1 << 16); }
  void Line(QStringView s = {}) {
    out_ += s;
    End();
  }
  void Key(const char* key, QStringView value) {
    out_ += QLatin1String(key);
    out_ += QLatin1Char('=');
    out_ += value;
    End();
  }
  // The name as it stands: the daemon looks a name up as it is, blanks and all, and an
  // empty one ends its script there.
  void Command(const CommandEntry& e) {
    out_ += QLatin1String("Command=");
    out_ += e.Name;
    for (int k = 1; k <= kParameterCount; ++k) {
      out_ += kSeparator;
      out_ += e.Data[k];
    }
    End();
  }
  QString take() { return std::move(out_); }

 private:
  void End() { out_ += kEol; }
  QString out_;
};

void WriteRunMode(const GlobalSettings& g, Text& t) {
  if (g.AutoStartState != 0)
    t.Key("AutoStartState", QString::number(g.AutoStartState));
  else if (g.AutoStartStateKept)
    t.Key("AutoStartState", *g.AutoStartStateKept);
}

void WriteGlobals(const GlobalSettings& g, Text& t) {
  t.Line(QStringLiteral("[CONFIGURATION]"));
  // AutoStart goes first, unless the file had the hidden mode first and the daemon
  // showed its tray icon for that: while the values stand, that order stays.
  const bool modeFirst = g.StartModeFirst && g.AutoStart == 1 && DaemonStartMode(g) == 4;
  for (const KeySpec& spec : Keys()) {
    if (spec.section != SectionKind::Global) continue;
    switch (spec.form) {
      case ValueForm::Constant:
        for (int n = 1; n <= kConstantCount; ++n) t.Key(spec.key, g.GlobalConstants[n]);
        break;
      case ValueForm::Switch:
        if (modeFirst && spec.field == Field::AutoStart) WriteRunMode(g, t);
        t.Key(spec.key, QString::number(SwitchValue(g, spec.field)));
        break;
      case ValueForm::RunMode:
        if (!modeFirst) WriteRunMode(g, t);
        break;
      case ValueForm::Optional:
        if (g.ShowUnstableMessages) t.Key(spec.key, *g.ShowUnstableMessages);
        break;
      case ValueForm::TrimmedText:
        t.Key(spec.key, WrittenText(g.Kept, spec.field, *GlobalText(g, spec.field)));
        break;
      default:
        t.Key(spec.key, *GlobalText(g, spec.field));
        break;
    }
  }
  t.Line();
}

void WriteJob(const RoziRoruner& r, Text& t) {
  t.Line(QLatin1Char('[') + r.Name + QLatin1Char(']'));
  for (const KeySpec& spec : Keys()) {
    if (spec.section != SectionKind::Job) continue;
    switch (spec.form) {
      case ValueForm::Integer:
        t.Key(spec.key, QString::number(JobIntegerValue(r, spec.field)));
        break;
      case ValueForm::Boolean:
        t.Key(spec.key, JobBooleanValue(r, spec.field) ? QStringLiteral("True") : QStringLiteral("False"));
        break;
      case ValueForm::Number:
        t.Key(spec.key, NumberText(r.StableTimer));
        break;
      case ValueForm::Command:
        for (const CommandEntry& e : r.Commands) t.Command(e);
        break;
      case ValueForm::Constant:
        for (int n = 1; n <= kConstantCount; ++n) t.Key(spec.key, r.LocalConstants[n]);
        break;
      case ValueForm::TrimmedText: {
        QString value = WrittenText(r.Kept, spec.field, *JobText(r, spec.field)).toString();
        // Both programs read an empty RunDays as every day; writing that keeps the
        // file what they read.
        if (spec.field == Field::RunDays && value.isEmpty()) value = QStringLiteral("1111111");
        t.Key(spec.key, value);
        break;
      }
      default:
        t.Key(spec.key, *JobText(r, spec.field));
        break;
    }
  }
  t.Line();
}

}  // namespace

Rendered RenderJobFile(const JobFile& file, const QString& versionText) {
  Checker c;
  CheckGlobals(file.Globals, c);
  for (const RoziRoruner& r : file.RoziRoruners) CheckJob(r, c);
  CheckNames(file.RoziRoruners, c);
  if (!c.error().isEmpty()) return {{}, c.error()};

  Text t;
  t.Line(QStringLiteral(";"));
  t.Line(QStringLiteral(";"));
  t.Line(QStringLiteral("; Mervane Zuri - Configuration File"));
  t.Line(QStringLiteral(";"));
  t.Line(QStringLiteral("; Mervane Zuri v") + (versionText.isEmpty() ? SystemVersionText() : versionText));
  t.Line(QStringLiteral(";"));
  t.Line();
  WriteGlobals(file.Globals, t);
  for (const RoziRoruner& r : file.RoziRoruners) WriteJob(r, t);
  t.Line(QStringLiteral(";"));
  t.Line(QStringLiteral("; End of Mervane Zuri - Configuration File"));
  t.Line(QStringLiteral(";"));
  t.Line();
  return {t.take().toUtf8(), {}};
}

namespace {

WriteResult Result(bool ok, const QString& error = {}) {
  WriteResult r;
  r.ok = ok;
  r.error = error;
  return r;
}

// The file a save writes: a link's final target, as an editor saving through it would;
// a link to a missing file makes that file. A link of another account is never
// followed, nor one the system will not follow (a loop, a folder on the way that may
// not be searched): an empty path and *why.
QString SaveTarget(const QString& path, QString* why) {
  QString target;
  const fileops::Outcome o = fileops::linkDestination(path, &target);
  if (o.ok()) return target;
  *why = o.status == fileops::Status::UntrustedLink
             ? o.errorText
             : QStringLiteral("the link cannot be followed (%1)").arg(o.errorText);
  return {};
}

// Copies the file at path into folder under its name and the time, never over an
// earlier copy; the copy's path, or empty with *why set.
QString KeepAside(const QString& path, const QString& folder, QString* why) {
  const fileops::Outcome made = fileops::makeFolders(folder, [](const QString& level) {
    ::chmod(fileops::encodeName(level).constData(), 0700);
  });
  if (!made.ok()) {
    *why = made.errorText;
    return {};
  }
  const QString stem = folder + QLatin1Char('/') + QFileInfo(path).fileName() + QLatin1Char('.') +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (int n = 1; n <= 100; ++n) {
    const QString copy = n == 1 ? stem : stem + QStringLiteral("-%1").arg(n);
    const fileops::Outcome o = fileops::copyFile(path, copy, fileops::Replace::No);
    if (o.ok()) return copy;
    if (o.status != fileops::Status::TargetExists) {
      *why = o.errorText;
      return {};
    }
  }
  *why = QStringLiteral("no free name in [%1]").arg(folder);
  return {};
}

// The file rewritten in place once its old bytes are kept in options.keepFolder.
WriteResult Written(const QByteArray& bytes) {
  WriteResult r = Result(true);
  r.digest = QCryptographicHash::hash(bytes, kDigest);
  return r;
}

WriteResult RewriteKept(const QString& target, const QByteArray& bytes, const WriteOptions& options,
                        const std::function<WriteResult(const QString&)>& failed) {
  QString why;
  const QString kept = options.keepFolder.isEmpty() ? QString()
                                                    : KeepAside(target, options.keepFolder, &why);
  if (kept.isEmpty())
    return failed(QStringLiteral("its present contents could not be kept aside first%1")
                      .arg(why.isEmpty() ? QString() : QStringLiteral(": ") + why));
  const fileops::WholeOutcome o = fileops::rewriteInPlace(target, bytes);
  WriteResult r = Written(bytes);
  if (o.restored)
    r = failed(QStringLiteral("%1; the file was put back as it was, and a copy of its previous "
                              "contents is kept in [%2]")
                   .arg(o.errorText, kept));
  else if (!o.ok())
    r = failed(QStringLiteral("%1; its previous contents are kept in [%2]").arg(o.errorText, kept));
  r.restored = o.restored;
  r.route = WriteRoute::InPlace;
  r.keptAt = kept;
  return r;
}

}  // namespace

WriteResult WriteJobFile(const QString& path, const JobFile& file, const QString& versionText,
                         const WriteOptions& options) {
  const auto failed = [&path](const QString& why) {
    return Result(false, QStringLiteral("Error saving configuration to [%1]: %2").arg(path, why));
  };
  const Rendered rendered = RenderJobFile(file, versionText);
  if (!rendered.error.isEmpty()) return Result(false, rendered.error);

  QString linkFault;
  const QString target = SaveTarget(path, &linkFault);
  if (target.isEmpty()) return failed(linkFault);
  struct stat old {};
  const bool oldExists = ::stat(fileops::encodeName(target).constData(), &old) == 0;
  if (oldExists) {
    if (!S_ISREG(old.st_mode)) return failed(QStringLiteral("not a file"));
    if (!(old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
      return failed(QStringLiteral("access denied (read-only file)"));
  }
  // A new file is made as any new file in its folder (the umask, or the folder's default
  // ACL), within 0644: the daemon runs what it says, so no one else may ever write it.
  const fileops::WholeOutcome o = fileops::replaceWhole(
      target, rendered.bytes, 0644,
      options.allowOwnerChange ? fileops::OwnerRule::KeepIfAble : fileops::OwnerRule::Keep,
      options.allowAttributeLoss ? fileops::AttributeRule::KeepIfAble : fileops::AttributeRule::Keep);
  if (o.ok()) return Written(rendered.bytes);
  const bool otherRoute = o.status == fileops::Whole::NoNewFile || o.status == fileops::Whole::OwnerNotKept ||
                          o.status == fileops::Whole::NotKept || o.status == fileops::Whole::MountPoint;
  if (otherRoute && oldExists && fileops::mayWrite(target))
    return RewriteKept(target, rendered.bytes, options, failed);
  WriteResult r = failed(o.errorText);
  r.ownerNotKept = o.status == fileops::Whole::OwnerNotKept;
  r.attributesNotKept = o.status == fileops::Whole::NotKept;
  return r;
}

}  // namespace mvnz::jobfile
