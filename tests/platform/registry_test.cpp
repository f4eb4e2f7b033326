#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>

#include "platform/paths.h"
#include "platform/registry.h"
#include "testenv.h"

using namespace mvnz;
using namespace mvnz::registry;

TEST(Registry, NamesIgnoreCaseAndKeepIt) {
  ASSERT_EQ(writeValue("Software\\Orvendel\\Daemon", "BufferSize", "100"), kOk);
  EXPECT_EQ(readValue("SOFTWARE\\orvendel\\DAEMON", "buffersize"), QString("100"));
  // Rewriting through another spelling keeps the first spelling of every name.
  ASSERT_EQ(writeValue("software\\ORVENDEL\\daemon", "BUFFERSIZE", "200"), kOk);
  EXPECT_EQ(subKeys("Software"), QStringList{"Orvendel"});
  EXPECT_EQ(subKeys("\\"), QStringList{"Software"});
  EXPECT_EQ(valueNames("Software\\Orvendel\\Daemon"), QStringList{"BufferSize"});
  EXPECT_EQ(readValue("Software\\Orvendel\\Daemon", "BufferSize"), QString("200"));
  // "\" is part of a key name, never a value name separator; "/" is an ordinary character.
  EXPECT_EQ(readValue("Software\\Orvendel", "Daemon\\BufferSize"), std::nullopt);
  ASSERT_EQ(writeValue("A/B", "x", "1"), kOk);
  EXPECT_FALSE(keyExists("A"));
  EXPECT_EQ(writeValue("A\\\\B", "x", "1"), kBadName);
}

TEST(Registry, ValuesKeepEveryCharacterAndLength) {
  const QString cases[] = {"",
                           "1",
                           QString(5000, 'x'),
                           "  padded  ",
                           "line1\r\nline2",
                           QString::fromUtf8("Zürich \xE2\x80\xA2 =[]\"\\")};
  int i = 0;
  for (const QString& v : cases) {
    const QString name = QString("v%1").arg(i++);
    ASSERT_EQ(writeValue("K", name, v), kOk);
    EXPECT_EQ(readValue("K", name), v) << name.toStdString();
  }
  EXPECT_EQ(readValue("K", "missing"), std::nullopt);
  EXPECT_EQ(readValue("Missing", "v1"), std::nullopt);
}

TEST(Registry, KeyTreeDeletion) {
  ASSERT_EQ(writeValue("Software\\M\\Daemon", "a", "1"), kOk);
  ASSERT_EQ(writeValue("Software\\M\\Daemon\\Deep", "b", "2"), kOk);
  ASSERT_EQ(writeValue("Software\\M\\Manager", "c", "3"), kOk);
  ASSERT_EQ(writeValue("Software\\Other", "d", "4"), kOk);
  EXPECT_EQ(deleteKeyTree("software\\m"), kOk);
  EXPECT_FALSE(keyExists("Software\\M"));
  EXPECT_FALSE(keyExists("Software\\M\\Daemon\\Deep"));
  EXPECT_EQ(readValue("Software\\Other", "d"), QString("4"));
  EXPECT_EQ(deleteKeyTree("Software\\M"), kNotFound);
  EXPECT_NE(deleteKeyTree(""), kOk);
  EXPECT_EQ(deleteValue("Software\\Other", "D"), kOk);
  EXPECT_EQ(readValue("Software\\Other", "d"), std::nullopt);
  EXPECT_TRUE(keyExists("Software\\Other"));
  EXPECT_EQ(deleteValue("Software\\Other", "d"), kNotFound);
}

TEST(Registry, UnreadableStoreIsNeverReplaced) {
  ASSERT_EQ(writeValue("K", "v", "1"), kOk);
  const QString store = paths::join(paths::registryDir(), "store.json");
  ASSERT_TRUE(QFile::exists(store));
  QFile f(store);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("{ not json");
  f.close();
  EXPECT_NE(writeValue("K", "v", "2"), kOk);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("{ not json"));
  EXPECT_EQ(readValue("K", "v"), std::nullopt);
}

TEST(Registry, ConcurrentWritersFromTwoProcessesBothSurvive) {
  constexpr int kWrites = 40;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      int bad = 0;
      for (int i = 0; i < kWrites; ++i)
        bad += writeValue("Shared", QString("w%1_%2").arg(c).arg(i), QString::number(i)) != kOk;
      _exit(bad ? 1 : 0);
    }
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(valueNames("Shared").size(), 2 * kWrites);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kWrites; ++i)
      EXPECT_EQ(readValue("Shared", QString("w%1_%2").arg(c).arg(i)), QString::number(i));
}

TEST(Registry, WriteFailsWhenTheStoreFolderCannotBeMade) {
  const QString file = test::rootDir() + "/plainfile";
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  qputenv("MVNZ_REGISTRY_DIR", QFile::encodeName(file + "/registry"));
  EXPECT_NE(writeValue("K", "v", "1"), kOk);
  EXPECT_NE(createKey("K"), kOk);
  EXPECT_EQ(readValue("K", "v"), std::nullopt);
}

// An account that may read the machine's store but not write it (a service under its
// own account) reads the administrator's values there, keeps what it writes in its own
// store and reads those first; the machine's store stays as it was.
TEST(Registry, AnAccountThatMayNotWriteTheMachineStoreReadsItUnderItsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "acts as root and as the user nobody";
  const QString machine = test::makeDir("registry-machine");
  const QByteArray old = qgetenv("MVNZ_REGISTRY_DIR");
  qputenv("MVNZ_REGISTRY_DIR", QFile::encodeName(machine));
  const QString key = "Software\\Orvendel\\MervaneZuri\\Daemon";
  ASSERT_EQ(writeValue(key, "StatusPort", "18728"), kOk);
  ASSERT_EQ(writeValue(key, "ServiceStartupDelay", "25"), kOk);
  ASSERT_EQ(createKey(key + "\\Machine"), kOk);
  const QString store = machine + "/store.json";
  // Every account may read it, none but root write it.
  EXPECT_EQ(QFile::permissions(store) & (QFile::ReadOther | QFile::WriteOther | QFile::WriteGroup),
            QFile::ReadOther);
  const QByteArray before = test::readFile(store);
  const QString own = test::makeDir("config-of-nobody");
  ASSERT_TRUE(test::giveToNobody(own));
  EXPECT_TRUE(test::runAsNobody([&] {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(own));
    return paths::registryDir() == own + "/mervanezuri/registry" &&
           readValue(key, "StatusPort") == QString("18728") &&
           writeValue(key, "statusport", "9000") == kOk && createKey(key + "\\Own") == kOk &&
           readValue(key, "StatusPort") == QString("9000") &&
           readValue(key, "ServiceStartupDelay") == QString("25") &&
           valueNames(key) == QStringList({"statusport", "ServiceStartupDelay"}) &&
           subKeys(key) == QStringList({"Own", "Machine"}) && keyExists(key + "\\Machine");
  }));
  EXPECT_EQ(test::readFile(store), before);
  EXPECT_EQ(readValue(key, "StatusPort"), QString("18728"));  // root's own
  EXPECT_FALSE(keyExists(key + "\\Own"));
  qputenv("MVNZ_REGISTRY_DIR", old);
}

// The machine's store holds the administrator's values for every account: whatever
// root's umask, a write leaves the folders it made and the store's own folder passable
// (0755), the store and its lock readable by all and written by root alone (0644), and
// the user nobody reads the values. A user's own store is read by its owner alone.
TEST(Registry, TheMachineStoreIsEveryAccountsWhateverTheUmask) {
  if (geteuid() != 0) GTEST_SKIP() << "acts as root and as the user nobody";
  const QByteArray old = qgetenv("MVNZ_REGISTRY_DIR");
  const QString key = "Software\\Orvendel\\MervaneZuri\\Daemon";
  for (const mode_t mask : {mode_t(027), mode_t(077)}) {
    SCOPED_TRACE(mask);
    const QString top = test::makeDir(QString("umask-%1").arg(mask, 0, 8));
    // A store the write makes with the folders above it, and one an earlier run left
    // closed to other accounts.
    const QString made = top + "/lib/mervanezuri/registry";
    const QString closed = top + "/closed";
    ASSERT_TRUE(QDir().mkpath(closed));
    ASSERT_TRUE(test::setMode(closed, 0700));
    {
      QFile f(closed + "/store.json");
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("{}");
    }
    ASSERT_TRUE(test::setMode(closed + "/store.json", 0600));
    for (const QString& machine : {made, closed}) {
      qputenv("MVNZ_REGISTRY_DIR", QFile::encodeName(machine));
      const mode_t saved = ::umask(mask);
      const Result r = writeValue(key, "StatusPort", "18729");
      ::umask(saved);
      ASSERT_EQ(r, kOk);
      EXPECT_EQ(test::modeOf(machine), 0755u);
      EXPECT_EQ(test::modeOf(machine + "/store.json"), 0644u);
      EXPECT_TRUE(test::runAsNobody([&] {
        qputenv("XDG_CONFIG_HOME", "/nonexistent");
        return readValue(key, "StatusPort") == QString("18729");
      }));
    }
    EXPECT_EQ(test::modeOf(made + "/store.lock"), 0644u);
    EXPECT_EQ(test::modeOf(top + "/lib"), 0755u);
    EXPECT_EQ(test::modeOf(top + "/lib/mervanezuri"), 0755u);
  }
  // A user's own store, under no umask at all.
  const QString own = test::makeDir("config-own");
  ASSERT_TRUE(test::giveToNobody(own));
  qputenv("MVNZ_REGISTRY_DIR", QFile::encodeName(test::makeDir("umask-027/closed")));
  EXPECT_TRUE(test::runAsNobody([&] {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(own));
    ::umask(0);
    return writeValue(key, "Own", "1") == kOk &&
           test::modeOf(own + "/mervanezuri/registry/store.json") == 0600 &&
           test::modeOf(own + "/mervanezuri/registry/store.lock") == 0600;
  }));
  qputenv("MVNZ_REGISTRY_DIR", old);
}
