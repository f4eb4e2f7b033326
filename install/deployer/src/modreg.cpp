/*
 * Turns "HKEY_..." registry paths into a root and a key name, and lets the deployer list, test and
 * delete keys only under HKEY_LOCAL_MACHINE, through the platform registry store. StoreKey is
 * checked first by every public call, so a path under any other root gives an empty list, false or
 * a refusal.
 */
#include "deployer/modreg.h"

#include "platform/registry.h"

namespace mvnz::deployer {

namespace {

// The store's key name of a path under the machine-wide root; false for any other.
bool StoreKey(const QString& path, QString* key) {
  // A copy, because SplitRegPath rewrites its argument in place.
  QString sub = path;
  RootKey root = RootKey::None;
  // "HKEY_LOCAL_MACHINE\Software\X" gives LocalMachine and "Software\X"; "HKEY_LOCAL_MACHINE"
  // alone gives an empty key, which the callers treat as the root itself.
  SplitRegPath(sub, root);
  if (root != RootKey::LocalMachine) return false;
  *key = sub;
  return true;
}

}  // namespace

RootKey RootKeyFromName(const QString& name) {
  static const struct {
    const char* name;
    RootKey root;
  } roots[] = {
      {"HKEY_CLASSES_ROOT", RootKey::ClassesRoot},
      {"HKEY_CURRENT_USER", RootKey::CurrentUser},
      {"HKEY_LOCAL_MACHINE", RootKey::LocalMachine},
      {"HKEY_USERS", RootKey::Users},
      {"HKEY_PERFORMANCE_DATA", RootKey::PerformanceData},
      {"HKEY_CURRENT_CONFIG", RootKey::CurrentConfig},
      {"HKEY_DYN_DATA", RootKey::DynData},
  };
  // Exact, case-sensitive match: "hkey_users" gives None.
  for (const auto& r : roots)
    if (name == QLatin1String(r.name)) return r.root;
  return RootKey::None;
}

void SplitRegPath(QString& path, RootKey& root) {
  if (path.endsWith(QLatin1Char('\\')) || !path.startsWith(QLatin1String("HKEY_"))) {
    root = RootKey::None;
    return;
  }
  const qsizetype at = path.indexOf(QLatin1Char('\\'));
  // An unknown prefix such as "HKEY_FOO\x" yields None, but the path is still cut to "x".
  root = RootKeyFromName(at < 0 ? path : path.left(at));
  path = at < 0 ? QString() : path.mid(at + 1);
}

QStringList EnumRegSubKeys(const QString& path) {
  QString key;
  if (!StoreKey(path, &key)) return {};
  // The root itself is not tested; a missing key gives an empty list without asking subKeys.
  if (!key.isEmpty() && !registry::keyExists(key)) return {};
  return registry::subKeys(key);
}

bool DeleteRegKey(const QString& path, QString* why) {
  QString key;
  // Writes the reason only when the caller passed somewhere to put it, and always answers false.
  const auto refused = [why](const QString& text) {
    if (why) *why = text;
    return false;
  };
  if (!StoreKey(path, &key)) return refused(QStringLiteral("not a key of the machine's store"));
  if (key.isEmpty()) return refused(QStringLiteral("a root is never deleted"));
  QString fault;
  // Any other status passes on the store's own fault text.
  switch (registry::deleteKeyTree(key, &fault)) {
    case registry::kOk:
      return true;
    case registry::kNotFound:
      return refused(QStringLiteral("not there"));
    case registry::kBadName:
      return refused(QStringLiteral("not a valid key name"));
    default:
      return refused(fault);
  }
}

bool RegKeyExists(const QString& path) {
  QString key;
  return StoreKey(path, &key) && registry::keyExists(key);
}

}  // namespace mvnz::deployer
