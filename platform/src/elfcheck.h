#pragma once
// Whether a file holds a whole shared library of this process's kind, judged from its
// headers before the system's loader maps it: a part the loader maps beyond the end
// of the file ends the process with SIGBUS when it is touched.
#include <QString>

namespace mvnz::activation {

// Why the file open at fd, of size bytes, is no whole shared library, or "": "cut
// short: ..." when a header, segment or section reaches beyond its end, "not a
// library: ..." when it is no ELF shared object of this machine's class and byte order.
QString libraryDefect(int fd, qint64 size);

}  // namespace mvnz::activation
