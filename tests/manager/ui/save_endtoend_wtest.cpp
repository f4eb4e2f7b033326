// End to end under Xvfb, root saving with Ctrl+S in the real MervaneZuri: the file
// keeps what it is besides its bytes. A 0640 file whose ACL lets the service's account
// read it keeps that entry and its other attributes (the account still reads it); a
// file with a second name is written in place, so both names show what was saved; a
// filter holding "]~[" (no command's line) is saved as it stands.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "endtoend.h"
#include "fileattributes.h"
#include "testenv.h"

using namespace mvnz::test;

namespace {

ino_t InodeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

TEST(SaveEndToEnd, RootsSaveKeepsTheAclAttributesSecondNameAndAFilterHoldingTheSeparator) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  const struct {
    const char* what;
    bool acl;
    bool secondName;
    const char* filter;
  } cases[] = {
      {"ACL entry and a user attribute", true, false, "\\.txt$"},
      {"two names", false, true, "\\.txt$"},
      {"separator in the input filter", false, false, "^[0-9]~[a-z]"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The saved file: the one written here, its description's trailing blanks trimmed.
    const QByteArray saved = Canonical("/srv/in", "/srv/done", "/srv/logs", c.filter);
    QByteArray before = saved;
    before.replace("Description=moves text files\r\n", "Description=moves text files   \r\n");
    const QString dir = makeDir(QString("e2e-save/%1").arg(++n));
    const QString path = dir + "/MVNZuri.ini";
    const QString second = dir + "/other-name.ini";
    ASSERT_NO_FATAL_FAILURE(PutFile(path, before));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    if (c.acl) {
      ASSERT_TRUE(AddAclEntry(path, "u:nobody:r--"));
      ASSERT_TRUE(SetAttribute(path, "user.x", "kept"));
    }
    if (c.secondName) ASSERT_EQ(::link(QFile::encodeName(path), QFile::encodeName(second)), 0);
    const auto attributes = Attributes(path);
    const ino_t inode = InodeOf(path);

    QProcess manager;
    const QString window = StartManagerWindow(manager, display, {{path}, false});
    ASSERT_FALSE(window.isEmpty());
    // The load report says the save drops the blanks (the daemon reads the line without them).
    const QString report = display.waitForVisible("Configuration Lines Passed Over");
    ASSERT_FALSE(report.isEmpty());
    ASSERT_TRUE(display.keys(report, {"Return"}));
    ASSERT_NO_FATAL_FAILURE(SaveAndQuit(display, window, manager));

    EXPECT_EQ(readFile(path), saved);
    EXPECT_EQ(Attributes(path), attributes);
    if (c.acl) EXPECT_EQ(runAsNobody("cat '" + path + "' > /dev/null"), 0);
    if (c.secondName) {
      EXPECT_EQ(InodeOf(path), inode);
      EXPECT_EQ(readFile(second), saved);
    }
  }
}
