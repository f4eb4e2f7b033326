#pragma once
// A descriptor closed on every path out of a scope, unless it is kept.
#include <unistd.h>

#include <utility>

namespace mvnz {

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  // Hands the descriptor over: it is no longer closed here.
  int keep() { return std::exchange(fd, -1); }
  // Closes the descriptor held and holds f instead.
  void reset(int f) {
    if (fd >= 0) ::close(fd);
    fd = f;
  }
};

}  // namespace mvnz
