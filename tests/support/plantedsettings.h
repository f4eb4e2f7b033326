#pragma once
// The user nobody's configuration home, as root finds it running with nobody's
// environment (sudo -E), with what nobody planted where root writes the per-user
// settings: a link at the settings file, the settings folder or the home a link, a
// hard link, a FIFO. Each leads to root's own settings file in a folder only root may
// enter, which must stay byte for byte. Needs root.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <functional>

#include "testenv.h"

namespace mvnz::test {

enum class Plant { Nothing, Own, FileLink, FolderLink, HomeLink, HardLink, Fifo };

struct PlantCase {
  const char* what;
  Plant plant;
};

// Every case; the first two are the account's own folder, where root's writing must leave
// what it makes the account's.
inline constexpr PlantCase kPlantCases[] = {
    {"nothing there yet", Plant::Nothing},
    {"the account's own settings file", Plant::Own},
    {"a link at the settings file", Plant::FileLink},
    {"the settings folder a link", Plant::FolderLink},
    {"the configuration home a link", Plant::HomeLink},
    {"a hard link at the settings file", Plant::HardLink},
    {"a FIFO at the settings file", Plant::Fifo},
};

inline bool Refused(Plant p) { return p != Plant::Nothing && p != Plant::Own; }

class PlantedHome {
 public:
  // Sets XDG_CONFIG_HOME to nobody's home below rootDir()/name, with c planted there.
  PlantedHome(const QString& name, Plant plant) : before_(qgetenv("XDG_CONFIG_HOME")) {
    const QString base = makeDir(name);
    rootOnly_ = makeDir(name + "-roots");
    setMode(rootOnly_, 0700);
    makeDir(name + "-roots/mervanezuri");
    rootFile_ = rootOnly_ + "/mervanezuri/MervaneZuri.ini";
    QFile f(rootFile_);
    if (f.open(QIODevice::WriteOnly)) f.write(kRootBytes);
    f.close();
    setMode(rootFile_, 0600);
    giveToNobody(base);
    home_ = base + "/config";
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_));
    const QString dir = home_ + "/mervanezuri", file = dir + "/MervaneZuri.ini";
    QString plantCommand = "mkdir -p '" + dir + "' && chmod 700 '" + dir + "'";
    switch (plant) {
      case Plant::Nothing: plantCommand = "true"; break;
      case Plant::Own: plantCommand += " && printf '[Config]\\nState1=0\\n' > '" + file + "' && chmod 644 '" + file + "'"; break;
      case Plant::FileLink: plantCommand += " && ln -s '" + rootFile_ + "' '" + file + "'"; break;
      case Plant::FolderLink: plantCommand = "mkdir '" + home_ + "' && ln -s '" + rootOnly_ + "/mervanezuri' '" + dir + "'"; break;
      case Plant::HomeLink: plantCommand = "ln -s '" + rootOnly_ + "' '" + home_ + "'"; break;
      case Plant::HardLink: break;  // made by root below: nobody may not, where hard links are protected
      case Plant::Fifo: plantCommand += " && mkfifo '" + file + "'"; break;
    }
    ok_ = runAsNobody(plantCommand) == 0;
    if (plant == Plant::HardLink)
      ok_ = ok_ && ::link(QFile::encodeName(rootFile_).constData(), QFile::encodeName(file).constData()) == 0;
    ::lstat(QFile::encodeName(plantedAt(plant)).constData(), &planted_);
    plantedPath_ = plantedAt(plant);
  }
  ~PlantedHome() { qputenv("XDG_CONFIG_HOME", before_); }
  PlantedHome(const PlantedHome&) = delete;
  PlantedHome& operator=(const PlantedHome&) = delete;

  bool ok() const { return ok_; }
  QString home() const { return home_; }
  QString dir() const { return home_ + "/mervanezuri"; }
  QString file() const { return dir() + "/MervaneZuri.ini"; }
  QString rootFile() const { return rootFile_; }

  // Root's file as it was (bytes, owner, mode, names), nothing else in its folders,
  // and what nobody planted still there as it was: "" or what changed.
  QString rootsAndPlantsKept() const {
    struct stat st {};
    if (readFile(rootFile_) != kRootBytes) return "root's file changed: " + QString::fromLocal8Bit(readFile(rootFile_));
    if (::lstat(QFile::encodeName(rootFile_).constData(), &st) != 0 || st.st_uid != 0 || (st.st_mode & 07777) != 0600)
      return "root's file lost its owner or mode";
    if (QDir(rootOnly_ + "/mervanezuri").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size() != 1)
      return "something new beside root's file";
    if (plantedPath_.isEmpty()) return {};
    if (::lstat(QFile::encodeName(plantedPath_).constData(), &st) != 0 || st.st_ino != planted_.st_ino ||
        st.st_mode != planted_.st_mode)
      return "what nobody planted at " + plantedPath_ + " was replaced";
    return {};
  }

 private:
  static constexpr const char* kRootBytes = "[mvnd]\nLastStartTime=root's own\n";

  QString plantedAt(Plant plant) const {
    switch (plant) {
      case Plant::FolderLink: return dir();
      case Plant::HomeLink: return home_;
      case Plant::FileLink:
      case Plant::HardLink:
      case Plant::Fifo: return file();
      default: return {};
    }
  }

  QByteArray before_;
  QString home_, rootOnly_, rootFile_, plantedPath_;
  struct stat planted_ {};
  bool ok_ = false;
};

// Runs work in a forked child, at most seconds long (killed then): what it returned,
// false when it did not end in time.
inline bool RunBounded(const std::function<bool()>& work, int seconds = 30) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  for (int waited = 0; waited < seconds * 20; ++waited) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    ::usleep(50000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return false;
}

}  // namespace mvnz::test
