#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include <cstring>
#include <functional>
#include <ostream>

#include "fixture.h"
#include "platform/activation.h"
#include "platform/paths.h"
#include "testenv.h"

using namespace mvnz;

// Readable values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class Activation : public ::testing::Test {
 protected:
  void SetUp() override { activation::setPluginFolder(FIXTURE_DIR); }
  struct Local : Object {
    void* queryInterface(const char*) noexcept override { return this; }
  };
};

int serialOf(const std::unique_ptr<Object>& o) {
  auto* c = interfaceCast<FixtureCounter>(o.get());
  return c ? c->serial() : -1;
}

void put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray fixtureBytes(const char* kind) {
  return test::readFile(QStringLiteral(FIXTURE_DIR "/%1.so").arg(kind));
}

// A header of the ELF image in bytes, edited in place.
template <class H>
void editAt(QByteArray& bytes, size_t offset, const std::function<void(H&)>& edit) {
  ASSERT_LE(offset + sizeof(H), size_t(bytes.size()));
  H h;
  std::memcpy(&h, bytes.constData() + offset, sizeof h);
  edit(h);
  std::memcpy(bytes.data() + offset, &h, sizeof h);
}

ElfW(Ehdr) headerOf(const QByteArray& bytes) {
  ElfW(Ehdr) h{};
  std::memcpy(&h, bytes.constData(), sizeof h);
  return h;
}

}  // namespace

TEST_F(Activation, PluginLoadsOnceAndNameIgnoresCase) {
  ActivationError err;
  auto a = activation::create("GoodZuri.Setup", &err);
  ASSERT_TRUE(a) << err.detail.toStdString();
  auto b = activation::create("gOODzuri.sETUP", &err);
  ASSERT_TRUE(b) << err.detail.toStdString();
  // One copy of the library serves both: its counter goes on.
  EXPECT_EQ(serialOf(a), 1);
  EXPECT_EQ(serialOf(b), 2);
  EXPECT_EQ(a->queryInterface("other/1"), nullptr);
  a.reset();
  EXPECT_EQ(serialOf(activation::create("GoodZuri.Setup")), 3);
}

TEST_F(Activation, FaultyPluginsFailWithTheCreateError) {
  const char* cases[] = {"WrongAbiZuri.Setup",
                         "NoFactoryZuri.Setup",
                         "ThrowerZuri.Setup",
                         "AbsentZuri.Setup",
                         "Zuri.Setup",
                         "Good.Setup",
                         "../fixture-plugins/GoodZuri.Setup"};
  for (const char* progId : cases) {
    ActivationError err;
    EXPECT_EQ(activation::create(progId, &err), nullptr) << progId;
    EXPECT_EQ(err.number, 429) << progId;
    EXPECT_EQ(err.description, QString("ActiveX component can't create object"));
    EXPECT_EQ(err.source, QString(progId));
    EXPECT_FALSE(err.detail.isEmpty()) << progId;
  }
  // Failures leave the good plug-in usable.
  EXPECT_NE(activation::create("GoodZuri.Setup"), nullptr);
}

TEST_F(Activation, PluginFolderOverrideAndDefault) {
  activation::setPluginFolder(test::makeDir("empty-plugins"));
  EXPECT_EQ(activation::create("GoodZuri.Setup"), nullptr);
  activation::setPluginFolder(QString());
  EXPECT_EQ(activation::pluginFolder(), paths::pluginDir());
}

TEST_F(Activation, InProcessClasses) {
  struct Local : Object {
    void* queryInterface(const char*) noexcept override { return this; }
  };
  activation::registerClass("mvnd.MVNdcom", [] { return std::make_unique<Local>(); });
  EXPECT_NE(activation::create("MVND.mvndcom"), nullptr);
  activation::unregisterClass("mvnd.mvndcom");
  ActivationError err;
  EXPECT_EQ(activation::create("mvnd.MVNdcom", &err), nullptr);
  EXPECT_EQ(err.number, 429);

  activation::registerClass("Throws.Class",
                            []() -> std::unique_ptr<Object> { throw std::runtime_error("no"); });
  EXPECT_EQ(activation::create("Throws.Class", &err), nullptr);
  EXPECT_EQ(err.number, 429);
}

// A library someone else could have changed is never loaded: the library and its
// folder must belong to root or this user and be writable by no one else.
TEST_F(Activation, UnsafePluginLibrariesAreRefused) {
  const bool root = ::geteuid() == 0;
  const struct Case {
    const char* name;
    mode_t folderMode, libraryMode;
    uid_t folderOwner, libraryOwner;  // 65534 is the user nobody (root only)
    const char* why;                  // part of the refusal; empty: loads
  } cases[] = {
      {"Safe", 0755, 0755, 0, 0, ""},
      {"WorldFolder", 0777, 0755, 0, 0, "writable by group or others"},
      {"GroupFolder", 0775, 0755, 0, 0, "writable by group or others"},
      {"WorldLibrary", 0755, 0666, 0, 0, "writable by group or others"},
      {"ForeignLibrary", 0755, 0755, 0, 65534, "owned by another user"},
      {"ForeignFolder", 0755, 0755, 65534, 0, "owned by another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!root && (c.folderOwner || c.libraryOwner)) continue;  // needs root to give away
    const QString folder = test::makeDir(QStringLiteral("unsafe-plugins/") + c.name);
    const QString lib = folder + "/" + c.name + ".so";
    ASSERT_TRUE(QFile::copy(QStringLiteral(FIXTURE_DIR) + "/Good.so", lib));
    const QByteArray f = QFile::encodeName(folder), l = QFile::encodeName(lib);
    const uid_t me = ::geteuid();
    ASSERT_EQ(::chown(l.constData(), c.libraryOwner ? c.libraryOwner : me, -1), 0);
    ASSERT_EQ(::chown(f.constData(), c.folderOwner ? c.folderOwner : me, -1), 0);
    ASSERT_EQ(::chmod(l.constData(), c.libraryMode), 0);
    ASSERT_EQ(::chmod(f.constData(), c.folderMode), 0);
    activation::setPluginFolder(folder);
    ActivationError err;
    const auto o = activation::create(QString(c.name) + "Zuri.Setup", &err);
    if (*c.why) {
      EXPECT_FALSE(o);
      EXPECT_TRUE(err.detail.contains(c.why)) << err.detail.toStdString();
      EXPECT_EQ(activation::unsafePluginReason(lib, folder), err.detail);
    } else {
      EXPECT_TRUE(o) << err.detail.toStdString();
    }
  }
  if (!root) GTEST_SKIP() << "the rows with another owner need root to give files to nobody";
}

// Any file at a plug-in's name is either loaded whole or passed over with the reason,
// never loaded so that the system's loader touches bytes the file does not have (which
// ends the process with SIGBUS): a library cut short, with a header, segment or section
// beyond its end, an empty file, text, a folder, a fifo, a library without the factory
// or of another interface version. A class the process registered itself never loads
// the file at its name.
TEST_F(Activation, EveryFileAtAPluginsNameLoadsWholeOrIsPassedOverWithItsReason) {
  const QByteArray good = fixtureBytes("Good");
  ASSERT_GT(good.size(), 8192);
  const ElfW(Ehdr) eh = headerOf(good);
  const qint64 size = good.size();
  const struct Case {
    const char* name;
    std::function<void(const QString& path)> make;
    QString why;  // the whole reason, or its start when it ends in "..."
  } cases[] = {
      {"Whole", [&](const QString& p) { ASSERT_TRUE(QFile::copy(FIXTURE_DIR "/Good.so", p)); }, ""},
      {"Empty", [](const QString& p) { put(p, ""); }, "cut short: the file is empty"},
      {"Text", [](const QString& p) { put(p, "not a library"); },
       "not a library: it has no ELF header"},
      {"Magic", [](const QString& p) { put(p, "\x7f" "EL"); },
       "cut short: its ELF header ends at byte 64, the file has 3 bytes"},
      {"Cut4096", [&](const QString& p) { put(p, good.left(4096)); },
       "cut short: its segment ..."},
      {"CutLastByte", [&](const QString& p) { put(p, good.chopped(1)); },
       QStringLiteral("cut short: its section header table ends at byte %1, the file has %2 bytes")
           .arg(size)
           .arg(size - 1)},
      {"SegmentBeyond",
       [&](const QString& p) {
         QByteArray b = good;
         editAt<ElfW(Phdr)>(b, eh.e_phoff, [&](ElfW(Phdr)& ph) { ph.p_offset = size; });
         put(p, b);
       },
       "cut short: its segment 0 ends at byte ..."},
      {"SectionBeyond",
       [&](const QString& p) {
         QByteArray b = good;
         editAt<ElfW(Shdr)>(b, eh.e_shoff + sizeof(ElfW(Shdr)), [&](ElfW(Shdr)& sh) {
           sh.sh_type = SHT_PROGBITS;
           sh.sh_offset = ~0ull - 1;
           sh.sh_size = 16;
         });
         put(p, b);
       },
       QStringLiteral("cut short: its section 1 ends at byte %1, the file has %2 bytes")
           .arg(~0ull)
           .arg(size)},
      {"HeadersBeyond",
       [&](const QString& p) {
         QByteArray b = good;
         editAt<ElfW(Ehdr)>(b, 0, [&](ElfW(Ehdr)& h) { h.e_phoff = ~0ull - 8; });
         put(p, b);
       },
       "cut short: its program header table ends at byte ..."},
      {"Program",
       [&](const QString& p) {
         QByteArray b = good;
         editAt<ElfW(Ehdr)>(b, 0, [](ElfW(Ehdr)& h) { h.e_type = ET_EXEC; });
         put(p, b);
       },
       "not a library: it is no shared object"},
      {"OtherClass",
       [&](const QString& p) {
         QByteArray b = good;
         b[EI_CLASS] = char(ELFCLASS32);
         put(p, b);
       },
       "not a library: it is not a 64-bit ELF file"},
      {"OtherMachine",
       [&](const QString& p) {
         QByteArray b = good;
         editAt<ElfW(Ehdr)>(b, 0, [&](ElfW(Ehdr)& h) {
           h.e_machine = eh.e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
         });
         put(p, b);
       },
       QStringLiteral("not a library: it is built for another machine (ELF machine %1, this one is %2)")
           .arg(eh.e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64)
           .arg(eh.e_machine)},
      {"Folder", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }, "not a library: it is a folder"},
      {"Fifo", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0644), 0); },
       "not a library: it is a fifo"},
      {"NoFactory", [](const QString& p) { ASSERT_TRUE(QFile::copy(FIXTURE_DIR "/NoFactory.so", p)); },
       "no factory: it exports no mvnzCreateObject"},
      {"WrongAbi", [](const QString& p) { ASSERT_TRUE(QFile::copy(FIXTURE_DIR "/WrongAbi.so", p)); },
       "wrong interface version: the plug-in refused ABI version 1"},
      {"Thrower", [](const QString& p) { ASSERT_TRUE(QFile::copy(FIXTURE_DIR "/Thrower.so", p)); },
       "the plug-in's factory raised an error"},
  };
  const QString folder = test::makeDir("any-file");
  activation::setPluginFolder(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = folder + "/" + c.name + ".so";
    ASSERT_NO_FATAL_FAILURE(c.make(path));
    const QString progId = QString(c.name) + "Zuri.Setup";
    const QString why = activation::pluginRefusal(progId, path, folder);
    if (c.why.endsWith("..."))
      EXPECT_TRUE(why.startsWith(c.why.chopped(3))) << why.toStdString();
    else
      EXPECT_EQ(why, c.why);
    // Creating the class says the same, and a refused file is refused again.
    ActivationError err;
    const auto o = activation::create(progId, &err);
    EXPECT_EQ(bool(o), c.why.isEmpty());
    EXPECT_EQ(err.detail, why);
  }
  // The process registered the class: the file at its name is never looked at.
  activation::registerClass("TextZuri.Setup", [] { return std::make_unique<Activation::Local>(); });
  EXPECT_EQ(activation::pluginRefusal("TextZuri.Setup", folder + "/Text.so", folder), "");
  activation::unregisterClass("TextZuri.Setup");
}

// A file the process may not read is passed over as unreadable.
TEST_F(Activation, AnUnreadablePluginFileIsPassedOver) {
  const QString folder = test::makeDir("unreadable");
  const QString path = folder + "/Good.so";
  ASSERT_TRUE(QFile::copy(FIXTURE_DIR "/Good.so", path));
  ASSERT_TRUE(test::setMode(path, 0));
  const auto check = [&] {
    return activation::pluginRefusal("GoodZuri.Setup", path, folder) ==
           "unreadable: " + qt_error_string(EACCES);
  };
  // Root reads any file; the user nobody reads no file of mode 0.
  EXPECT_TRUE(::geteuid() == 0 ? test::runAsNobody(check) : check());
}
