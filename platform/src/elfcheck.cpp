// The headers of a shared library checked against the file's size.
#include "elfcheck.h"

#include <endian.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

// The linker's name for this library's own ELF header: the machine it was built for is
// the one a plug-in must be built for.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace mvnz::activation {
namespace {

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Shdr = ElfW(Shdr);
using Offset = quint64;

constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kByteOrder = __BYTE_ORDER == __LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;

// Reads n bytes at offset; false when the file gives fewer.
bool readAt(int fd, void* to, size_t n, Offset offset) {
  auto* p = static_cast<char*>(to);
  while (n > 0) {
    const ssize_t r = ::pread(fd, p, n, off_t(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r, n -= size_t(r), offset += Offset(r);
  }
  return true;
}

// The end of count items of size bytes each from offset, saturated so no sum wraps.
Offset endOf(Offset offset, Offset count, Offset size) {
  constexpr Offset kMax = std::numeric_limits<Offset>::max();
  if (size != 0 && count > kMax / size) return kMax;
  const Offset bytes = count * size;
  return offset > kMax - bytes ? kMax : offset + bytes;
}

QString cutShort(const QString& part, Offset end, qint64 size) {
  return QStringLiteral("cut short: its %1 ends at byte %2, the file has %3 bytes")
      .arg(part)
      .arg(end)
      .arg(size);
}

// Why a segment the program headers name lies beyond the file, or "".
QString segmentDefect(int fd, const Ehdr& eh, qint64 size) {
  if (eh.e_phnum == 0) return QStringLiteral("not a library: it has no program headers");
  if (eh.e_phentsize != sizeof(Phdr))
    return QStringLiteral("not a library: its program headers are of another size");
  const Offset end = endOf(eh.e_phoff, eh.e_phnum, sizeof(Phdr));
  if (end > Offset(size)) return cutShort(QStringLiteral("program header table"), end, size);
  std::vector<Phdr> ph(eh.e_phnum);
  if (!readAt(fd, ph.data(), ph.size() * sizeof(Phdr), eh.e_phoff))
    return cutShort(QStringLiteral("program header table"), end, size);
  for (size_t i = 0; i < ph.size(); ++i) {
    const Offset segEnd = endOf(ph[i].p_offset, 1, ph[i].p_filesz);
    if (ph[i].p_filesz > 0 && segEnd > Offset(size))
      return cutShort(QStringLiteral("segment %1").arg(i), segEnd, size);
  }
  return {};
}

// Why the section header table or a section with bytes in the file lies beyond it, or "".
QString sectionDefect(int fd, const Ehdr& eh, qint64 size) {
  if (eh.e_shoff == 0) return {};
  if (eh.e_shentsize != sizeof(Shdr))
    return QStringLiteral("not a library: its section headers are of another size");
  // More than 0xff00 sections: the count is the first header's size.
  Offset count = eh.e_shnum;
  if (count == 0) {
    Shdr first{};
    if (!readAt(fd, &first, sizeof first, eh.e_shoff))
      return cutShort(QStringLiteral("section header table"),
                      endOf(eh.e_shoff, 1, sizeof(Shdr)), size);
    count = first.sh_size;
  }
  const Offset end = endOf(eh.e_shoff, count, sizeof(Shdr));
  if (end > Offset(size)) return cutShort(QStringLiteral("section header table"), end, size);
  std::vector<Shdr> sh(count);
  if (!readAt(fd, sh.data(), sh.size() * sizeof(Shdr), eh.e_shoff))
    return cutShort(QStringLiteral("section header table"), end, size);
  for (size_t i = 0; i < sh.size(); ++i) {
    const Offset secEnd = endOf(sh[i].sh_offset, 1, sh[i].sh_size);
    if (sh[i].sh_type != SHT_NOBITS && sh[i].sh_size > 0 && secEnd > Offset(size))
      return cutShort(QStringLiteral("section %1").arg(i), secEnd, size);
  }
  return {};
}

}  // namespace

QString libraryDefect(int fd, qint64 size) {
  if (size <= 0) return QStringLiteral("cut short: the file is empty");
  unsigned char ident[EI_NIDENT] = {};
  const size_t head = size < EI_NIDENT ? size_t(size) : EI_NIDENT;
  errno = 0;
  if (!readAt(fd, ident, head, 0))
    return errno ? QStringLiteral("unreadable: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))
                 : cutShort(QStringLiteral("ELF header"), head, size);
  if (std::memcmp(ident, ELFMAG, head < SELFMAG ? head : SELFMAG) != 0)
    return QStringLiteral("not a library: it has no ELF header");
  if (size < qint64(sizeof(Ehdr))) return cutShort(QStringLiteral("ELF header"), sizeof(Ehdr), size);
  if (ident[EI_CLASS] != kClass)
    return QStringLiteral("not a library: it is not a %1-bit ELF file").arg(sizeof(void*) * 8);
  if (ident[EI_DATA] != kByteOrder)
    return QStringLiteral("not a library: its byte order is not this machine's");
  Ehdr eh{};
  if (!readAt(fd, &eh, sizeof eh, 0)) return cutShort(QStringLiteral("ELF header"), sizeof eh, size);
  if (eh.e_type != ET_DYN) return QStringLiteral("not a library: it is no shared object");
  // The system's loader passes over a library of another machine as if it were missing.
  if (eh.e_machine != __ehdr_start.e_machine)
    return QStringLiteral("not a library: it is built for another machine (ELF machine %1, this one is %2)")
        .arg(eh.e_machine)
        .arg(__ehdr_start.e_machine);
  if (QString why = segmentDefect(fd, eh, size); !why.isEmpty()) return why;
  return sectionDefect(fd, eh, size);
}

}  // namespace mvnz::activation
