/*
 * Shared plumbing for plug-in modules. One process-wide ModuleState holds the info, author, module
 * list, dialog data, variable slots and the error and AutoLog flags that SetupBase's accessors
 * read and write. Each log line goes to a daemon object created through activation, at level 0 for
 * progress (only while AutoLog is on), 1 for warnings and 2 for errors, which also set the error
 * flag. A module supplies descriptor(), ShowDialog and RunAction. Init copies the descriptor into
 * the state, Props checks the module keyword and opens the dialog, and RunP clears the slots and
 * error flag before running the action.
 */
#include <QApplication>
#include <QDateTime>
#include <cstring>

#include "library/dates.h"
#include "library/transfer.h"
#include "library/version.h"
#include "platform/activation.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "plugins/framework.h"
#include "plugins/popup.h"

namespace mvnz::plugin {

// A function-local static, so every caller in the module shares this one instance.
ModuleState& State() {
  static ModuleState s;
  return s;
}

QString PluginTimeText(const QDateTime& when) { return FormatDate(when, kMessageTimeFormat); }

void LogToDaemon(const QString& message, short level) {
  try {
    // A new daemon object is created for each message. If the cast finds no MVNdcom interface, the
    // message is dropped without any sign.
    std::unique_ptr<Object> o = activation::create(QString::fromLatin1(MVNdcom::kProgId));
    if (MVNdcom* log = interfaceCast<MVNdcom>(o.get()))
      log->SetMessage(level, message, PluginTimeText(QDateTime::currentDateTime()));
  } catch (...) {
    // The line is lost; the action goes on.
  }
}

void LogProgress(const QString& line) {
  if (State().autoLog) LogToDaemon(line, 0);
}

void LogWarning(const QString& line) { LogToDaemon(line, 1); }

// The flag is set before sending, so Error() reports true even when the log line itself is lost.
void LogError(const QString& line) {
  State().error = true;
  LogToDaemon(line, 2);
}

// The module icons come from iconWord and the category icons from the lowercased category; the
// category is stored as given. Example: iconWord "copy" with cat "File" gives il_copy.ico,
// is_copy.ico, icl_file.ico and ics_file.ico.
Descriptor MakeDescriptor(const QString& name, const QString& iconWord, const QString& cat,
                          const QString& info, DialogKind dialog, int dialogDataIndices) {
  Descriptor d;
  const QString c = cat.toLower();
  d.module = ModType{name,
                     QStringLiteral("il_") + iconWord + QStringLiteral(".ico"),
                     QStringLiteral("is_") + iconWord + QStringLiteral(".ico"),
                     cat,
                     QStringLiteral("icl_") + c + QStringLiteral(".ico"),
                     QStringLiteral("ics_") + c + QStringLiteral(".ico")};
  d.info = info;
  d.author = QStringLiteral("Mervane Zuri developers");
  d.dialog = dialog;
  d.dialogDataIndices = dialogDataIndices;
  return d;
}

QString Param(const QStringList& data, int i) {
  // Any index out of range, negative included, gives an empty string, so missing trailing fields
  // read as empty.
  return i >= 0 && i < data.size() ? data.at(i) : QString();
}

void StoreDialogData(const QStringList& values) {
  ModuleState& s = State();
  // An empty entry pads each end, so the first value sits at index 1. Values {"a","b"} give data
  // {"", "a", "b", ""} with dataCount 2. Data() accepts 0..3 here, so the padding entries can be
  // read too.
  s.data = QStringList{QString()} + values + QStringList{QString()};
  s.dataCount = static_cast<short>(values.size());
}

bool CreateFolderLevels(const QString& path, const std::function<void(const QString&)>& onCreated,
                        QString* why) {
  if (path.isEmpty()) return true;  // no folder named: nothing to make
  // A name of blanks would be made in the working folder: no folder anyone named.
  if (const QString blank = paths::blankNameFault(path); !blank.isEmpty()) {
    if (why) *why = blank;
    return false;
  }
  const fileops::Outcome o = fileops::makeFolders(path, onCreated);
  // why is written only on failure and only when non-null; onCreated is passed on to makeFolders
  // unchanged.
  if (!o.ok() && why) *why = o.errorText;
  return o.ok();
}

namespace {

// Indices outside 0..15 return kErrSubscript without touching out. A null out only checks the
// index.
int copySlot(const VarType* slot, short index, VarType* out) {
  if (index < 0 || index > 15) return kErrSubscript;
  if (out) *out = slot[index];
  return 0;
}

// True only when the application object is a QApplication. A plain QCoreApplication, or none at
// all, gives false.
bool haveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

SetupBase::~SetupBase() {
  // Unload the library's forms; the module state stays.
  try {
    UnloadPopUp();
  } catch (...) {
  }
}

void* SetupBase::queryInterface(const char* iid) noexcept {
  // Only the exact Setup interface id returns a pointer; a null or any other id gives null.
  if (iid && std::strcmp(iid, Setup::kInterfaceId) == 0) return static_cast<Setup*>(this);
  return nullptr;
}

// Props and RunP uppercase the module argument before comparing it with this, so the keyword
// matches regardless of case.
QString SetupBase::Keyword() const { return descriptor().module.name.toUpper(); }

void SetupBase::Init() noexcept {
  ModuleState& s = State();
  const Descriptor& d = descriptor();
  s.info = d.info;
  s.author = d.author;
  // The list holds just this descriptor's module, so ModuleCount() is 1 after Init.
  s.modules = {d.module};
}

void SetupBase::SetAutoLog(bool vNewValue) noexcept { State().autoLog = vNewValue; }
QString SetupBase::Info() const noexcept { return State().info; }
QString SetupBase::Author() const noexcept { return State().author; }
bool SetupBase::Error() const noexcept { return State().error; }

QString SetupBase::Version() const noexcept {
  return QStringLiteral("%1.%2.%3").arg(versionMajor()).arg(versionMinor()).arg(versionRevision());
}

short SetupBase::ModuleCount() const noexcept { return static_cast<short>(State().modules.size()); }

int SetupBase::ModuleInfo(short index, ModType* out) const noexcept {
  const ModuleState& s = State();
  // 1-based: index 1 reads modules[0], and 0 gives kErrSubscript.
  if (index < 1 || index > s.modules.size()) return kErrSubscript;
  if (out) *out = s.modules.at(index - 1);
  return 0;
}

short SetupBase::DataCount() const noexcept { return State().dataCount; }

int SetupBase::Data(short index, QString* out) const noexcept {
  const ModuleState& s = State();
  // 0-based over the padded list that StoreDialogData builds.
  if (index < 0 || index >= s.data.size()) return kErrSubscript;
  if (out) *out = s.data.at(index);
  return 0;
}

int SetupBase::LocalVar(short index, VarType* out) const noexcept {
  return copySlot(State().localVar, index, out);
}

int SetupBase::GlobalVar(short index, VarType* out) const noexcept {
  return copySlot(State().globalVar, index, out);
}

int SetupBase::SetLocalConstants(const QStringList& value) noexcept {
  // Only dialog modules update the popup. value is read at 1..15 with element 0 skipped, hence the
  // 16-entry minimum. PopUp() creates the popup if none exists.
  if (descriptor().dialog != DialogKind::Dialog) return 0;
  if (value.size() < 16) return kErrSubscript;
  try {
    for (int n = 1; n <= 15; ++n) PopUp().setLocalConstant(n, value.at(n));
  } catch (...) {
  }
  return 0;
}

int SetupBase::SetGlobalConstants(const QStringList& value) noexcept {
  if (descriptor().dialog != DialogKind::Dialog) return 0;
  if (value.size() < 16) return kErrSubscript;
  try {
    for (int n = 1; n <= 15; ++n) PopUp().setGlobalConstant(n, value.at(n));
  } catch (...) {
  }
  return 0;
}

int SetupBase::Props(QString& module, const QStringList& data) noexcept {
  ModuleState& s = State();
  // dataCount is cleared before anything else, so each early return below leaves it at 0.
  s.dataCount = 0;
  const Descriptor& d = descriptor();
  // This kind returns before the keyword check, so it never shows the unknown-module message.
  if (d.dialog == DialogKind::NoDialogNoModule) return 0;
  try {
    const QString upper = module.toUpper();
    if (upper != Keyword()) {
      prompts::message(QStringLiteral("Module [%1] is unknown!").arg(upper),
                       QStringLiteral("Unknown Module"), prompts::Icon::Exclamation,
                       prompts::Buttons::Ok);
      return 0;
    }
    if (d.dialog != DialogKind::Dialog) return 0;
    // data needs more entries than dialogDataIndices: with 4, at least 5 entries are needed.
    if (data.size() <= d.dialogDataIndices) return kErrSubscript;
    if (!haveWidgets()) return 0;  // a headless host has nothing to show a dialog in
    ShowDialog(data);
  } catch (...) {
    s.dataCount = 0;
  }
  return 0;
}

int SetupBase::RunP(QString& module, const QStringList& data) noexcept {
  ModuleState& s = State();
  // Slots 0..14 are cleared so nothing left by an earlier run leaks into this one.
  for (int k = 0; k <= 14; ++k) {
    s.localVar[k] = VarType{};
    s.globalVar[k] = VarType{};
  }
  // Cleared per run, so Error() afterwards reflects only this action. An unknown module logs a
  // warning yet still returns 0.
  s.error = false;
  try {
    const QString upper = module.toUpper();
    if (upper == Keyword())
      RunAction(data);
    else
      LogWarning(QStringLiteral("WARNING: Module [%1] is unknown!").arg(upper));
  } catch (...) {
    s.error = true;
  }
  return 0;
}

}  // namespace mvnz::plugin
