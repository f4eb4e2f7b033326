// The real mvnd as the user nobody, with and without CAP_LEASE, over folders root
// writes in: a file root holds open is neither moved nor removed as rejected before
// its close, and a folder whose files cannot be seen held is said once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <functional>
#include <memory>

#include "support.h"
#include "testenv.h"

using namespace mvnz::mvnd::test;

namespace {

constexpr int kWaitMs = 90000;

// Writes 6,000 bytes to $1 and keeps it open past the stable time, then says whether
// the file was still there and the target $2 not yet, appends 9 bytes and closes it.
const char* const kWriter = R"(umask 022
exec 3>"$1"; head -c 6000 /dev/zero >&3; sleep 5
[ -e "$1" ] || echo "taken while open"
[ -e "$2" ] && echo "target there while open"
printf 123456789 >&3; exec 3>&-; echo closed)";

// Keeps $1 open (written once) until its input ends.
const char* const kHolder = R"(umask 022; exec 3>"$1"; echo held >&3; echo ready; read x)";

QString NobodysFolder(const QString& relative, unsigned mode = 0700) {
  const QString dir = mvnz::test::makeDir(relative);
  EXPECT_TRUE(mvnz::test::giveToNobody(dir));
  EXPECT_TRUE(mvnz::test::setMode(dir, mode));
  return dir;
}

// One daemon as nobody with its own folders: a mover (with subfolders), a remover of
// "*.part" rejects,
// and a folder with a file held open since before the daemon started.
struct NobodysDaemon {
  explicit NobodysDaemon(const QString& name, bool lease) : base(name) {
    for (const char* d : {"hot", "hot/sub", "rejhot", "blindhot"})
      NobodysFolder(base + "/" + d, 0777);
    out = NobodysFolder(base + "/out");
    logDir = NobodysFolder(base + "/logs");
    const QString windows = mvnz::test::makeDir(base + "/windows");
    env = MvndEnvironment();
    env.insert("windir", windows);
    for (const auto& [var, sub] : {std::pair{"MVNZ_REGISTRY_DIR", "registry"},
                                   {"MVNZ_RUNTIME_DIR", "run"},
                                   {"XDG_CONFIG_HOME", "config"},
                                   {"XDG_DATA_HOME", "data"},
                                   {"HOME", "home"}})
      env.insert(var, NobodysFolder(base + "/" + sub));
    const QString relocate =
        CommandLine("Relocate", {"<ScanPathFileName>", out + "/<FileName>", "1", "1"});
    auto job = [&](const QString& name, const QString& dir, const QStringList& more) {
      return QStringList{"[" + name + "]", "Trigger=FILE", "ScanDirectory=" + dir,
                         "InputFilter=\\.dat$", "Interval=1", relocate, "Enabled=1"} +
             more + QStringList{QString()};
    };
    WriteCrlf(
        windows + "/MVNZuri.ini",
        StartingConfig(logDir,
                       job("Mover", path("hot"), {"StableTimer=2", "IncludeSubdir=1"}) +
                           job("Remover", path("rejhot"),
                               {"StableTimer=2", "RejectFilter=\\.part$", "RemoveRejected=True"}) +
                           job("Blind", path("blindhot"), {"StableTimer=3600"})));
    caps = lease ? QStringList{"--inh-caps=+lease", "--ambient-caps=+lease"} : QStringList{};
  }
  QString path(const QString& sub) const { return mvnz::test::rootDir() + "/" + base + "/" + sub; }
  void Start() {
    p.setProcessEnvironment(env);
    p.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + caps +
                           QStringList{"--", QStringLiteral(MVNZ_BIN_DIR "/mvnd")});
    ASSERT_TRUE(p.waitForStarted(kWaitMs));
  }
  QStringList Log(const QString& file) const {
    return LogMessages(QDir(DayFolder(logDir)).filePath(file));
  }
  // The not-stable lines of the held file: one per cycle that judged it.
  qsizetype BlindCycles() const {
    return Log("FS3_Blind.log").count("File [" + path("blindhot") + "/old.dat] is not stable");
  }
  QString base, out, logDir;
  QStringList caps;
  QProcessEnvironment env;
  QProcess p;
};

}  // namespace

TEST(MvndAsAnotherUser, FilesHeldOpenByAnotherUserWaitForTheirClose) {
  if (::geteuid() != 0) GTEST_SKIP() << "acts as root and as the user nobody";
  ASSERT_TRUE(mvnz::test::setMode(mvnz::test::rootDir(), 0711));
  NobodysDaemon plain("plain", false), leasing("leasing", true);
  std::vector<std::unique_ptr<QProcess>> holders;
  for (NobodysDaemon* d : {&plain, &leasing}) {
    holders.push_back(std::make_unique<QProcess>());
    holders.back()->start("sh", {"-c", kHolder, "sh", d->path("blindhot") + "/old.dat"});
    ASSERT_TRUE(holders.back()->waitForReadyRead(kWaitMs));
    d->Start();
  }
  // A cycle has judged the held file: every folder has been listed once.
  for (NobodysDaemon* d : {&plain, &leasing})
    ASSERT_TRUE(waitFor([&] { return d->BlindCycles() >= 1; }))
        << d->base.toStdString() << "\n"
        << d->Log("System.log").join('\n').toStdString();

  struct Upload {
    NobodysDaemon* daemon;
    QString source, target;
    std::unique_ptr<QProcess> writer = std::make_unique<QProcess>();
  };
  std::vector<Upload> uploads;
  for (NobodysDaemon* d : {&plain, &leasing}) {
    uploads.push_back({d, d->path("hot") + "/upload.dat", d->out + "/upload.dat"});
    uploads.push_back({d, d->path("hot/sub") + "/deep.dat", d->out + "/deep.dat"});
    uploads.push_back({d, d->path("rejhot") + "/upload.part", "/nonexistent"});
  }
  for (Upload& u : uploads) u.writer->start("sh", {"-c", kWriter, "sh", u.source, u.target});
  for (Upload& u : uploads) {
    SCOPED_TRACE((u.daemon->base + ": " + u.source).toStdString());
    ASSERT_TRUE(u.writer->waitForFinished(kWaitMs));
    EXPECT_EQ(u.writer->readAllStandardOutput().toStdString(), "closed\n");
    // Once closed and left for the stable time: moved whole, or removed.
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(u.source); }));
    if (u.target != "/nonexistent") {
      EXPECT_EQ(mvnz::test::readFile(u.target), QByteArray(6000, '\0') + "123456789");
    }
  }

  // The held file that was open before the daemon looked: out of sight without the
  // capability, said once however many cycles judge it; a lease sees it held.
  for (NobodysDaemon* d : {&plain, &leasing}) {
    SCOPED_TRACE(d->base.toStdString());
    ASSERT_TRUE(waitFor([&] { return d->BlindCycles() >= 3; }));
    const QStringList said = d->Log("System.log").filter("Cannot tell whether other processes");
    const QStringList expected{"WARNING: Cannot tell whether other processes hold files in [" +
                               d->path("blindhot") +
                               "] open; a file there is taken only once unchanged for its "
                               "stable time"};
    EXPECT_EQ(said, d == &plain ? expected : QStringList{});
    d->p.terminate();
    EXPECT_TRUE(d->p.waitForFinished(kWaitMs));
  }
  for (auto& h : holders) h->closeWriteChannel();
  for (auto& h : holders) h->waitForFinished(kWaitMs);
}
