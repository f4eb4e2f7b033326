#pragma once
// A file's extended attributes (its ACL among them) as tests set and compare them.
#include <sys/xattr.h>

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>

namespace mvnz::test {

// Every extended attribute of the file at path (a link not followed): name -> value.
inline QMap<QByteArray, QByteArray> Attributes(const QString& path) {
  QMap<QByteArray, QByteArray> out;
  const QByteArray p = QFile::encodeName(path);
  QByteArray names(65536, '\0');
  const ssize_t n = ::llistxattr(p.constData(), names.data(), size_t(names.size()));
  if (n <= 0) return out;
  names.resize(n);
  for (const QByteArray& name : names.split('\0')) {
    if (name.isEmpty()) continue;
    QByteArray value(65536, '\0');
    const ssize_t v = ::lgetxattr(p.constData(), name.constData(), value.data(), size_t(value.size()));
    out.insert(name, v < 0 ? QByteArray("<unreadable>") : value.left(v));
  }
  return out;
}

inline bool SetAttribute(const QString& path, const char* name, const QByteArray& value) {
  return ::lsetxattr(QFile::encodeName(path).constData(), name, value.constData(), size_t(value.size()),
                     0) == 0;
}

// Adds an entry ("u:nobody:r--") to the file's access control list with setfacl.
inline bool AddAclEntry(const QString& path, const QString& entry) {
  return QProcess::execute(QStringLiteral("setfacl"), {QStringLiteral("-m"), entry, path}) == 0;
}

}  // namespace mvnz::test
