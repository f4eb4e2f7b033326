// The registry store: one JSON file holding the whole key tree, in the folder
// paths::registryDir() (the machine's, or the user's own where the machine's may not
// be written; such a process reads its own values first, then the machine's). Readers parse the file as it stands (a rename makes every
// write appear at once, so a reader never sees half a write); writers take an
// exclusive flock on a lock file beside it, read the latest tree, change it, write
// it to a temporary file, flush it to disk and rename it over the old one.
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/fileops.h"
#include "platform/paths.h"

namespace mvnz::registry {
namespace {

const char kStoreFile[] = "store.json";
const char kLockFile[] = "store.lock";

struct Node {
  QString name;
  QList<std::pair<QString, QString>> values;
  QList<Node> keys;
};

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Splits a key name into its parts. Leading "\" are ignored, so is one trailing
// "\"; an empty part inside the name makes it invalid.
std::optional<QStringList> splitKey(const QString& key) {
  QString k = key;
  while (k.startsWith('\\')) k.remove(0, 1);
  if (k.endsWith('\\')) k.chop(1);
  if (k.isEmpty()) return QStringList();
  QStringList parts = k.split('\\');
  for (const QString& p : parts)
    if (p.isEmpty()) return std::nullopt;
  return parts;
}

// N is Node or const Node.
template <class N>
N* child(N& n, const QString& name) {
  for (N& c : n.keys)
    if (same(c.name, name)) return &c;
  return nullptr;
}

template <class N>
N* find(N& root, const QStringList& parts) {
  N* n = &root;
  for (const QString& p : parts) {
    n = child(*n, p);
    if (!n) return nullptr;
  }
  return n;
}

Node& findOrCreate(Node& root, const QStringList& parts, bool* changed) {
  Node* n = &root;
  for (const QString& p : parts) {
    Node* c = child(*n, p);
    if (!c) {
      n->keys.append(Node{p, {}, {}});
      c = &n->keys.last();
      *changed = true;
    }
    n = c;
  }
  return *n;
}

QJsonObject toJson(const Node& n) {
  QJsonObject values, keys;
  for (const auto& [name, value] : n.values) values.insert(name, value);
  for (const Node& c : n.keys) keys.insert(c.name, toJson(c));
  QJsonObject o;
  o.insert("values", values);
  o.insert("keys", keys);
  return o;
}

Node fromJson(const QString& name, const QJsonObject& o) {
  Node n{name, {}, {}};
  const QJsonObject values = o.value("values").toObject();
  for (auto it = values.begin(); it != values.end(); ++it)
    n.values.append({it.key(), it.value().toString()});
  const QJsonObject keys = o.value("keys").toObject();
  for (auto it = keys.begin(); it != keys.end(); ++it)
    n.keys.append(fromJson(it.key(), it.value().toObject()));
  return n;
}

// Reads the whole tree of the store in dir. A missing store is an empty tree; a store
// that cannot be read or parsed gives std::nullopt (writers then refuse rather than
// replace it).
std::optional<Node> load(const QString& dir) {
  QFile f(paths::join(dir, kStoreFile));
  if (!f.exists()) return Node{};
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray data = f.readAll();
  if (f.error() != QFileDevice::NoError) return std::nullopt;
  if (data.trimmed().isEmpty()) return Node{};
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return fromJson(QString(), doc.object());
}

// The machine's store is read by every account (a service under its own account takes
// the administrator's values from it): its folder, file and lock get modes that let
// them, whatever the umask and whatever mode an older one had. A user's own store is
// read by its owner alone.
struct StoreModes {
  int folder, file;
};

StoreModes modesOf(const QString& dir) {
  if (dir == paths::machineRegistryDir()) return {0755, 0644};
  return {-1, 0600};  // the folders it makes 0700, as the user's settings folder
}

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Makes the store's folder (with its missing parents) and gives it its mode when this
// process owns it; why it cannot, "" when it can.
QString prepareFolder(const QString& dir) {
  const StoreModes modes = modesOf(dir);
  const fileops::Outcome made =
      modes.folder < 0 ? fileops::makePrivateFolders(dir) : fileops::makeSharedFolders(dir);
  if (!made.ok()) return QStringLiteral("cannot make [%1]: %2").arg(dir, made.errorText);
  if (modes.folder < 0) return {};
  const int fd = ::open(QFile::encodeName(dir).constData(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return QStringLiteral("cannot open [%1]: %2").arg(dir, errnoText());
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != mode_t(modes.folder))
    ::fchmod(fd, mode_t(modes.folder));
  ::close(fd);
  return {};
}

// Writes the tree as the store in dir; why it could not, "" when it did.
QString save(const QString& dir, const Node& root) {
  QSaveFile f(paths::join(dir, kStoreFile));
  const auto failed = [&f] {
    const QString why = QStringLiteral("cannot write [%1]: %2").arg(f.fileName(), f.errorString());
    f.cancelWriting();
    return why;
  };
  if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(fileops::permissionFlags(modesOf(dir).file)))
    return failed();
  const QByteArray data = QJsonDocument(toJson(root)).toJson(QJsonDocument::Indented);
  if (f.write(data) != data.size() || !f.commit()) return failed();
  // Make the rename itself durable.
  int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

std::mutex g_writeMutex;

// Opens the store's lock file in dir, made with the store's mode: read-only is enough
// for a flock. Never through a link, and never blocked by a FIFO put in its place.
int openLock(const QString& dir) {
  const QByteArray lockPath = QFile::encodeName(paths::join(dir, kLockFile));
  const int fileMode = modesOf(dir).file;
  constexpr int kLockFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = ::open(lockPath.constData(), kLockFlags | O_CREAT | O_EXCL, fileMode);
  if (fd >= 0)
    ::fchmod(fd, mode_t(fileMode));
  else if (errno == EEXIST)
    fd = ::open(lockPath.constData(), kLockFlags);
  return fd;
}

// Runs change(tree) under the store's lock and saves the tree when change reports
// that it altered it. change returns the result to hand back; why, when given, says
// why the store could not be changed.
template <class F>
Result modify(F change, QString* why = nullptr) {
  std::lock_guard<std::mutex> guard(g_writeMutex);
  const QString dir = paths::registryDir();
  QString fault = prepareFolder(dir);
  const int fd = fault.isEmpty() ? openLock(dir) : -1;
  if (fault.isEmpty() && fd < 0)
    fault = QStringLiteral("cannot open [%1]: %2").arg(paths::join(dir, kLockFile), errnoText());
  int rc = -1;
  if (fd >= 0) {
    do rc = ::flock(fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
  }
  Result result = kFailed;
  if (rc == 0) {
    if (std::optional<Node> root = load(dir)) {
      bool changed = false;
      result = change(*root, &changed);
      if (changed && result == kOk) fault = save(dir, *root);
      if (!fault.isEmpty()) result = kFailed;
    } else {
      fault = QStringLiteral("[%1] cannot be read as a store").arg(paths::join(dir, kStoreFile));
    }
  } else if (fd >= 0) {
    fault = QStringLiteral("cannot lock [%1]: %2").arg(paths::join(dir, kLockFile), errnoText());
  }
  if (fd >= 0) ::close(fd);  // releases the lock
  if (why) *why = fault;
  return result;
}

// The trees a read looks in, in order: the store this process writes, then, when
// that is not the machine's, the machine's. A store that cannot be read is left out.
QList<Node> readTrees() {
  const QString own = paths::registryDir();
  const QString machine = paths::machineRegistryDir();
  QList<Node> trees;
  for (const QString& dir : own == machine ? QStringList{own} : QStringList{own, machine})
    if (std::optional<Node> root = load(dir)) trees.append(std::move(*root));
  return trees;
}

// The names that list(node) gives for the key in every tree, each once (the first
// tree's spelling).
template <class F>
QStringList unionOf(const QStringList& parts, F list) {
  QStringList out;
  for (const Node& root : readTrees())
    if (const Node* n = find(root, parts))
      for (const QString& name : list(*n))
        if (std::none_of(out.begin(), out.end(), [&](const QString& o) { return same(o, name); }))
          out << name;
  return out;
}

}  // namespace

std::optional<QString> readValue(const QString& key, const QString& name) {
  const auto parts = splitKey(key);
  if (!parts) return std::nullopt;
  for (const Node& root : readTrees())
    if (const Node* n = find(root, *parts))
      for (const auto& [vn, value] : n->values)
        if (same(vn, name)) return value;
  return std::nullopt;
}

Result writeValue(const QString& key, const QString& name, const QString& value) {
  const auto parts = splitKey(key);
  if (!parts) return kBadName;
  return modify([&](Node& root, bool* changed) {
    Node& n = findOrCreate(root, *parts, changed);
    for (auto& [vn, v] : n.values) {
      if (same(vn, name)) {
        if (v != value) {
          v = value;
          *changed = true;
        }
        return kOk;
      }
    }
    n.values.append({name, value});
    *changed = true;
    return kOk;
  });
}

Result createKey(const QString& key) {
  const auto parts = splitKey(key);
  if (!parts) return kBadName;
  return modify([&](Node& root, bool* changed) {
    findOrCreate(root, *parts, changed);
    return kOk;
  });
}

Result deleteValue(const QString& key, const QString& name) {
  const auto parts = splitKey(key);
  if (!parts) return kBadName;
  return modify([&](Node& root, bool* changed) {
    Node* n = find(root, *parts);
    if (!n) return kNotFound;
    for (qsizetype i = 0; i < n->values.size(); ++i) {
      if (same(n->values[i].first, name)) {
        n->values.removeAt(i);
        *changed = true;
        return kOk;
      }
    }
    return kNotFound;
  });
}

bool keyExists(const QString& key) {
  const auto parts = splitKey(key);
  if (!parts) return false;
  const QList<Node> trees = readTrees();
  return std::any_of(trees.begin(), trees.end(),
                     [&](const Node& root) { return find(root, *parts) != nullptr; });
}

Result deleteKeyTree(const QString& key, QString* why) {
  const auto parts = splitKey(key);
  if (!parts) return kBadName;
  if (parts->isEmpty()) return kFailed;  // the root itself is never deleted
  return modify([&](Node& root, bool* changed) {
    Node* parent = find(root, parts->mid(0, parts->size() - 1));
    if (!parent) return kNotFound;
    for (qsizetype i = 0; i < parent->keys.size(); ++i) {
      if (same(parent->keys[i].name, parts->last())) {
        parent->keys.removeAt(i);
        *changed = true;
        return kOk;
      }
    }
    return kNotFound;
  }, why);
}

QStringList subKeys(const QString& key) {
  const auto parts = splitKey(key);
  if (!parts) return {};
  return unionOf(*parts, [](const Node& n) {
    QStringList names;
    for (const Node& c : n.keys) names << c.name;
    return names;
  });
}

QStringList valueNames(const QString& key) {
  const auto parts = splitKey(key);
  if (!parts) return {};
  return unionOf(*parts, [](const Node& n) {
    QStringList names;
    for (const auto& v : n.values) names << v.first;
    return names;
  });
}

}  // namespace mvnz::registry
