// End to end under Xvfb, the real MervaneZuri driven with the mouse and keys: the
// controls that only a click reaches (a right-click on the Enabled box, the script
// editor's tool buttons, the command dialogs' picture buttons, the update offer's
// buttons) and the update preference's menu item, each checked by what it leaves
// outside the program: the saved bytes, the window it opens, the pixels it draws,
// the stored preference, the window's place on the screen.
//
// Where a control stands in the real window is found here, offscreen, on the same
// window built over the same file at the real window's size.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <thread>

#include "endtoend.h"
#include "realwindow.h"
#include "library/regwrap.h"
#include "manager/filecommands.h"
#include "manager/identity.h"
#include "manager/ui/manager.h"
#include "manager/ui/scripteditor.h"
#include "manager/ui/variablesmenu.h"
#include "manager/ui/webupdatedialog.h"
#include "manager/webupdate.h"
#include "managerrig.h"
#include "platform/activation.h"
#include "platform/registry.h"
#include "testenv.h"
#include "userdriver.h"

using namespace mvnz;
using namespace mvnz::manager;
using namespace mvnz::test;

namespace {

// A line one level down in a tree of the editor built here, as drawn: its picture and
// the indentation before it, and where they stand in the window.
struct DrawnLine {
  QString tree;
  QRect area;
  QImage drawn;
};

// Such a line of both trees, which must have pictures of side pixels and that
// indentation.
QList<DrawnLine> LinesDrawn(ui::ScriptEditor& ed, int side, int indentation) {
  QList<DrawnLine> out;
  for (QTreeWidget* tree : {ed.palette(), ed.scriptTree()}) {
    EXPECT_EQ(tree->iconSize(), QSize(side, side)) << tree->objectName().toStdString();
    EXPECT_EQ(tree->indentation(), indentation) << tree->objectName().toStdString();
    QTreeWidgetItem* top = tree->topLevelItem(0);
    if (!top || !top->child(0)) continue;
    const QRect item = tree->visualItemRect(top->child(0));
    const QRect area(tree->viewport()->mapTo(&ed, QPoint(0, item.top())),
                     QSize(item.left() + side + 4, item.height()));
    out << DrawnLine{tree->objectName(), area,
                     ed.grab(area).toImage().convertToFormat(QImage::Format_RGB32)};
  }
  return out;
}

// Whether the real window shows each line as drawn here (within a few pixels),
// waiting a while for it to be redrawn; the lines it does not show are named.
::testing::AssertionResult Shows(const TestDisplay& display, const QString& window,
                                 const QList<DrawnLine>& lines) {
  QStringList wrong;
  QDeadlineTimer deadline(10000);
  do {
    const QImage shot = Screenshot(display, window, "editor");
    wrong.clear();
    for (const DrawnLine& l : lines) {
      const int off = DifferentPixels(shot.copy(l.area), l.drawn);
      if (off > l.area.width() * l.area.height() / 50)
        wrong << QStringLiteral("%1 (%2 pixels)").arg(l.tree).arg(off);
    }
    if (wrong.isEmpty()) return ::testing::AssertionSuccess();
    QThread::msleep(200);
  } while (!deadline.hasExpired());
  return ::testing::AssertionFailure() << wrong.join(", ").toStdString();
}

// Each test starts with none of the manager's stored preferences.
class ControlsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { registry::deleteKeyTree(QLatin1String(kManagerKey)); }
};

// Opens the real window's menu bar entry named menu (by the place of its title in the
// window built here), then presses keys in the menu.
void ChooseInMenuBar(const TestDisplay& display, const QString& real, ui::MainWindow& twin,
                     const char* menu, const QStringList& keys) {
  QMenuBar* bar = twin.menuBar();
  QAction* title = ItemOf(bar, QLatin1String(menu));
  ASSERT_NE(title, nullptr);
  ASSERT_TRUE(ClickAt(display, real, bar->mapTo(&twin, bar->actionGeometry(title).center())));
  ASSERT_TRUE(MenuUp(display));
  ASSERT_TRUE(Press(display, keys));
}

}  // namespace

// A right-click on the Enabled box, "Disable" in its menu, Ctrl+S: the saved file
// differs from the loaded one only in that job's Enabled line.
TEST_F(ControlsEndToEnd, EnabledBoxRightClickDisableIsSaved) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  const QByteArray input =
      WithScript({{"Relocate", "<SCANPATHFILENAME>", "/srv/done/<FILENAME>", "0", "1"}});
  ASSERT_NO_FATAL_FAILURE(PutFile(DefaultConfigPath(), input));
  QProcess manager;
  const QString window = StartManagerWindow(manager, display);
  ASSERT_FALSE(window.isEmpty());
  Twin twin(DefaultConfigPath());
  ASSERT_NO_FATAL_FAILURE(SizeLike(display, window, &twin.m->window()));
  auto* box = twin.m->window().findChild<QWidget*>("chkEnabled");
  ASSERT_NE(box, nullptr);

  ASSERT_TRUE(ClickLike(display, window, box, 3));
  ASSERT_TRUE(MenuUp(display)) << "no menu on the right-click";
  // The menu holds the keyboard: its second entry, "Disable".
  ASSERT_TRUE(Press(display, {"Down", "Down", "Return"}));
  ASSERT_NO_FATAL_FAILURE(SaveAndQuit(display, window, manager));
  QByteArray expected = input;
  expected.replace("Enabled=1\r\n", "Enabled=0\r\n");
  EXPECT_EQ(readFile(DefaultConfigPath()), expected);
}

// The editor's "locals" and "globals" buttons, clicked, open their dialogs over it.
TEST_F(ControlsEndToEnd, EditorConstantsButtonsOpenTheirDialogs) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  ASSERT_NO_FATAL_FAILURE(
      PutFile(DefaultConfigPath(), Canonical("/srv/in", "/srv/done", "/srv/logs", "\\.txt$")));
  RealEditor real(display);
  ASSERT_FALSE(real.editor.isEmpty());
  Twin twin(DefaultConfigPath());
  ASSERT_NO_FATAL_FAILURE(SizeLike(display, real.editor, &twin.editor()));

  for (const auto& [key, caption] :
       {std::pair{"locals", QString::fromUtf8("RoziRoruner \xC2\xB7 Local Constants")},
        std::pair{"globals", QStringLiteral("Global Constants")}}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(ClickLike(display, real.editor, twin.tool(key)));
    const QString dialog = display.waitForVisible(caption);
    ASSERT_FALSE(dialog.isEmpty());
    ASSERT_TRUE(display.keys(dialog, {"Escape"}));
    ASSERT_TRUE(WaitGone(display, caption));
  }
  ASSERT_TRUE(display.keys(real.editor, {"Escape"}));
  ASSERT_NO_FATAL_FAILURE(QuitManager(display, real.window, real.manager));
}

// "large" draws both trees' pictures at 32 pixels and indents their lines further: a
// line of each tree, as the real editor draws it, is the same line drawn here with
// small pictures before the click and with large ones after it.
TEST_F(ControlsEndToEnd, LargeRedrawsBothTreesWithLargePicturesAndIndentation) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  if (QStandardPaths::findExecutable("import").isEmpty()) GTEST_SKIP() << "import is not installed";
  ASSERT_NO_FATAL_FAILURE(
      PutFile(DefaultConfigPath(), Canonical("/srv/in", "/srv/done", "/srv/logs", "\\.txt$")));
  RealEditor real(display);
  ASSERT_FALSE(real.editor.isEmpty());
  Twin twin(DefaultConfigPath());
  ui::ScriptEditor& ed = twin.editor();
  ASSERT_NO_FATAL_FAILURE(SizeLike(display, real.editor, &ed));

  const QList<DrawnLine> small = LinesDrawn(ed, 16, 7);
  ASSERT_EQ(small.size(), 2);
  EXPECT_TRUE(Shows(display, real.editor, small)) << "the editor does not start small";
  ed.button("large")->trigger();
  QTest::qWait(50);
  const QList<DrawnLine> large = LinesDrawn(ed, 32, 17);
  ASSERT_EQ(large.size(), 2);
  ASSERT_TRUE(ClickLike(display, real.editor, twin.tool("large")));
  EXPECT_TRUE(Shows(display, real.editor, large)) << "the editor is not drawn large";
  ASSERT_TRUE(display.keys(real.editor, {"Escape"}));
  ASSERT_NO_FATAL_FAILURE(QuitManager(display, real.window, real.manager));
  EXPECT_EQ(registry::readValue(QLatin1String(kManagerKey), "ScriptIconSize"), "Large");
}

// In the Reschedule and LoadConfig dialogs, the picture button's menu, "File..." >
// "FileName", puts its token at the box's cursor; Ok and Ctrl+S save it.
TEST_F(ControlsEndToEnd, APickedTokenLandsInTheRescheduleAndLoadConfigBoxes) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  const QByteArray input = WithScript({{"Reschedule", "H,2"}, {"LoadConfig", "/etc/other.ini"}});
  BothEditors both(display, input);
  ASSERT_FALSE(both.real.editor.isEmpty());
  ui::ScriptEditor& ed = both.sized(display);
  // The keys that reach the token in the menu, as its entries stand.
  QMenu* tokens = both.twin.m->window().variables().commandMenu();
  const auto downsTo = [](QMenu* menu, const char* name) {
    int n = 0;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator() || !a->isVisible() || !a->isEnabled()) continue;
      ++n;
      if (a->objectName() == QLatin1String(name) ||
          (a->menu() && a->menu()->objectName() == QLatin1String(name)))
        return n;
    }
    return 0;
  };
  const int toFile = downsTo(tokens, "mnuVariablesFile");
  ASSERT_GT(toFile, 0);
  QMenu* file = ItemOf(tokens, "mnuVariablesFile")->menu();
  const int toName = downsTo(file, "mnuVariablesFileName");
  ASSERT_GT(toName, 0);
  QStringList pick = QStringList(toFile, "Down") << "Right";
  pick << QStringList(toName - 1, "Down") << "Return";

  const struct {
    int line;
    const char* caption;
    const char* picture;
  } dialogs[] = {{1, "Edit Command: Reschedule", "picSelect"},
                 {2, "Edit Command: Load Config", "picShowPopup2"}};
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.caption);
    // The real dialog, by a double-click on the line; the same dialog here, at the
    // real one's size, tells where its picture button stands.
    QTreeWidget* tree = ed.scriptTree();
    const QRect line = tree->visualItemRect(tree->topLevelItem(0)->child(d.line - 1));
    ASSERT_TRUE(ClickAt(display, both.real.editor, tree->viewport()->mapTo(&ed, line.center()), 1, 2));
    const QString dialog = display.waitForVisible(d.caption);
    ASSERT_FALSE(dialog.isEmpty());
    ed.selectCommand(d.line);
    bool clicked = false;
    whenModal([&](QDialog* same) {
      SizeLike(display, dialog, same);
      clicked = ClickLike(display, dialog, same->findChild<QToolButton*>(d.picture));
      same->reject();
    });
    ed.CommandProperties();
    ASSERT_TRUE(clicked) << "no " << d.picture;
    ASSERT_TRUE(MenuUp(display));
    ASSERT_TRUE(Press(display, pick));
    ASSERT_TRUE(display.keys(dialog, {"alt+o"}));
    ASSERT_TRUE(WaitGone(display, d.caption));
  }
  ASSERT_TRUE(display.keys(both.real.editor, {"Escape"}));
  ASSERT_NO_FATAL_FAILURE(SaveAndQuit(display, both.real.window, both.real.manager));
  QByteArray expected = input;
  expected.replace("Reschedule]~[H,2]", "Reschedule]~[H,2<FileName>]");
  expected.replace("LoadConfig]~[/etc/other.ini]", "LoadConfig]~[/etc/other.ini<FileName>]");
  EXPECT_EQ(readFile(DefaultConfigPath()), expected);
}

// With "WebUpdate"="0" stored the item shows unticked: choosing it once ticks it, and
// the run stores "1" (a ticked item would have been unticked, "0").
TEST_F(ControlsEndToEnd, AutoCheckStoredOffIsShownOffAndChoosingItStoresOn) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  const QString key = QLatin1String(kManagerKey);
  ASSERT_EQ(registry::writeValue(key, "WebUpdate", "0"), registry::kOk);
  ASSERT_NO_FATAL_FAILURE(
      PutFile(DefaultConfigPath(), Canonical("/srv/in", "/srv/done", "/srv/logs", "\\.txt$")));
  QProcess manager;
  const QString window = StartManagerWindow(manager, display);
  ASSERT_FALSE(window.isEmpty());
  Twin twin(DefaultConfigPath());
  ASSERT_NO_FATAL_FAILURE(SizeLike(display, window, &twin.m->window()));
  ASSERT_NO_FATAL_FAILURE(
      ChooseInMenuBar(display, window, twin.m->window(), "HELPTOP", {"w", "a"}));
  ASSERT_NO_FATAL_FAILURE(QuitManager(display, window, manager));
  EXPECT_EQ(registry::readValue(key, "WebUpdate"), "1");
}

namespace {

// Answers every request on 127.0.0.1 with an HTTP reply holding body, from a thread of
// its own (the test's thread waits on the real program meanwhile).
class ReplyServer {
 public:
  explicit ReplyServer(const QByteArray& body) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        ::listen(fd_, 4) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([fd = fd_, reply = "HTTP/1.1 200 OK\r\n\r\n" + body] {
      for (int c; (c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ::close(c)) {
        QByteArray request;
        char buf[4096];
        for (ssize_t n; !request.contains("\r\n\r\n") && (n = ::read(c, buf, sizeof buf)) > 0;)
          request.append(buf, n);
        for (qsizetype at = 0; at < reply.size();) {
          const ssize_t n = ::write(c, reply.constData() + at, reply.size() - at);
          if (n <= 0) break;
          at += n;
        }
      }
    });
  }
  ~ReplyServer() {
    ::shutdown(fd_, SHUT_RDWR);  // ends the accept
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace

// An offer whose version is 3,000 characters long, found at start-up: the offer lies on
// the screen, Cancel closes it; asked for again, Download hands the address to the
// browser.
TEST_F(ControlsEndToEnd, AnOfferWithAVeryLongVersionStaysOnTheScreen) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  const QByteArray body = "version:" + QByteArray(3000, '9') + "|url:https://dl.example/mz.tar.gz|";
  ReplyServer server(body);
  ASSERT_GT(server.port(), 0);
  ASSERT_EQ(registry::writeValue(QLatin1String(kManagerKey), "UpdateServer",
                                 "127.0.0.1:" + QString::number(server.port())),
            registry::kOk);
  ASSERT_NO_FATAL_FAILURE(
      PutFile(DefaultConfigPath(), Canonical("/srv/in", "/srv/done", "/srv/logs", "\\.txt$")));
  const QString caption = "Mervane Zuri WebUpdate";
  QProcess manager;
  {
    const StartRecorder starts;  // the browser the program starts
    StartManager(manager, display.name());
  }
  // The same windows here, and the same offer, from the same reply.
  Twin twin(DefaultConfigPath());
  const UpdateReply reply = ParseUpdateReply("HTTP/1.1 200 OK\r\n\r\n" + body);
  ui::WebUpdateDialog same(twin.s, nullptr, RunningUpdateVersion(), reply.version, reply.url);
  same.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&same));

  QString window;
  for (const char* button : {"cmdCancel", "cmdUpdate"}) {
    SCOPED_TRACE(button);
    if (!window.isEmpty()) {
      ASSERT_NO_FATAL_FAILURE(SizeLike(display, window, &twin.m->window()));
      ASSERT_NO_FATAL_FAILURE(
          ChooseInMenuBar(display, window, twin.m->window(), "HELPTOP", {"w", "c"}));
    }
    const QString offer = display.waitForVisible(caption);
    ASSERT_FALSE(offer.isEmpty()) << manager.readAllStandardError().toStdString();
    const std::optional<QRect> g = Geometry(display, offer);
    ASSERT_TRUE(g.has_value());
    EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(*g))
        << g->x() << "," << g->y() << " " << g->width() << "x" << g->height();
    ASSERT_NO_FATAL_FAILURE(SizeLike(display, offer, &same));
    ASSERT_TRUE(ClickLike(display, offer, same.findChild<QWidget*>(button)));
    EXPECT_TRUE(WaitGone(display, caption));
    window = display.waitForVisible(MainCaption(VersionText()));
    ASSERT_FALSE(window.isEmpty());
  }
  ASSERT_NO_FATAL_FAILURE(QuitManager(display, window, manager));
  EXPECT_EQ(QString::fromUtf8(readFile(rootDir() + "/started")).trimmed(),
            "xdg-open https://dl.example/mz.tar.gz");
}
