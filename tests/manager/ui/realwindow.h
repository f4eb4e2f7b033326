#pragma once
// The real MervaneZuri under Xvfb beside its twin built here: where a control stands
// in the real window is found on the same window built offscreen over the same file
// at the real window's size, then clicked there with the mouse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QRect>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QTreeWidget>
#include <memory>
#include <optional>

#include "endtoend.h"
#include "manager/filecommands.h"
#include "managerrig.h"
#include "manager/ui/manager.h"
#include "manager/ui/scripteditor.h"
#include "platform/activation.h"

namespace mvnz::test {

// The place and size of a real window on the screen (xwininfo), or nullopt.
inline std::optional<QRect> Geometry(const TestDisplay& display, const QString& window) {
  const std::optional<QString> out = display.tool("xwininfo", {"-id", window});
  if (!out) return std::nullopt;
  const auto value = [&out](const char* field) {
    const auto m = QRegularExpression(QLatin1String(field) + ":\\s+(-?\\d+)").match(*out);
    return m.hasMatch() ? std::optional<int>(m.captured(1).toInt()) : std::nullopt;
  };
  const auto x = value("Absolute upper-left X"), y = value("Absolute upper-left Y"),
             w = value("Width"), h = value("Height");
  if (!x || !y || !w || !h) return std::nullopt;
  return QRect(*x, *y, *w, *h);
}

// A picture of the real window as it is on the screen.
inline QImage Screenshot(const TestDisplay& display, const QString& window, const QString& name) {
  const QString file = rootDir() + "/" + name + ".png";
  if (!display.tool("import", {"-silent", "-window", window, file})) return {};
  return QImage(file).convertToFormat(QImage::Format_RGB32);
}

// How many pixels of a and b differ by more than a rounding in a colour; images of
// other sizes (or none) differ in every pixel.
inline int DifferentPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull())
    return std::max(a.width() * a.height(), b.width() * b.height()) + 1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
          std::abs(qBlue(p) - qBlue(q)) > 8)
        ++n;
    }
  return n;
}

// Gives top, built here, the size of the real window, so that its widgets stand where
// the real one's do.
inline void SizeLike(const TestDisplay& display, const QString& real, QWidget* top) {
  const std::optional<QRect> g = Geometry(display, real);
  ASSERT_TRUE(g.has_value());
  top->resize(g->size());
  QTest::qWait(50);
  ASSERT_EQ(top->size(), g->size()) << "the window cannot take the real one's size";
}

// Clicks the real window count times with button at at, a point of its window built
// here.
inline bool ClickAt(const TestDisplay& display, const QString& real, QPoint at, int button = 1,
             int count = 1) {
  if (!display.tool("xdotool", {"mousemove", "--window", real, "--sync", QString::number(at.x()),
                                QString::number(at.y())}))
    return false;
  const bool clicked = display
                           .tool("xdotool", {"click", "--repeat", QString::number(count), "--delay",
                                             "80", QString::number(button)})
                           .has_value();
  QThread::msleep(300);
  return clicked;
}

// Clicks the real window with button at the place of w in its window built here.
inline bool ClickLike(const TestDisplay& display, const QString& real, const QWidget* w, int button = 1) {
  return w && ClickAt(display, real, w->mapTo(w->window(), w->rect().center()), button);
}

// Keys pressed in whatever holds the keyboard (an open menu grabs it).
inline bool Press(const TestDisplay& display, const QStringList& keys) {
  for (const QString& k : keys) {
    if (!display.tool("xdotool", {"key", k})) return false;
    QThread::msleep(200);
  }
  return true;
}

// Waits (bounded) for a pop-up of the real program to be up (or, with up false, for
// none to be): a mapped window of its class that no window manager would frame
// (override-redirect); true once it is so.
inline bool MenuUp(const TestDisplay& display, bool up = true) {
  QDeadlineTimer deadline(10000);
  while (!deadline.hasExpired()) {
    const QString ids =
        display.tool("xdotool", {"search", "--onlyvisible", "--class", "^MervaneZuri$"})
            .value_or("");
    bool any = false;
    for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
      any = any || display.tool("xwininfo", {"-id", id})
                       .value_or("")
                       .contains("Override Redirect State: yes");
    if (any == up) return true;
    QThread::msleep(100);
  }
  return false;
}

// Waits until no mapped window has the exact name (bounded); true when gone.
inline bool WaitGone(const TestDisplay& display, const QString& name) {
  QDeadlineTimer deadline(15000);
  while (!deadline.hasExpired()) {
    if (!display.tool("xdotool", {"search", "--onlyvisible", "--name",
                                  "^" + QRegularExpression::escape(name) + "$"}))
      return true;
    QThread::msleep(100);
  }
  return false;
}

// The manager's file (Canonical's over /srv unless given) with job "Mover" whose
// script is commands instead of its Relocate (each command padded to the 30
// parameters a save writes).
inline QByteArray WithScript(const QList<QStringList>& commands,
                             QByteArray bytes = Canonical("/srv/in", "/srv/done", "/srv/logs", "\\.txt$")) {
  const qsizetype at = bytes.indexOf("Command=Relocate");
  bytes.remove(at, bytes.indexOf("\r\n", at) + 2 - at);
  QByteArray lines;
  for (QStringList c : commands) {
    while (c.size() < 31) c << QString();
    lines += "Command=" + c.join("]~[").toUtf8() + "\r\n";
  }
  return bytes.insert(at, lines);
}

// Where line n (from 1) of ed's script stands in ed.
inline QPoint ScriptLineAt(manager::ui::ScriptEditor& ed, int n) {
  QTreeWidget* tree = ed.scriptTree();
  const QRect line = tree->visualItemRect(tree->topLevelItem(0)->child(n - 1));
  return tree->viewport()->mapTo(&ed, line.center());
}

// The windows of the program built here as the real one builds them, over the same
// file; hidden.
struct Twin {
  manager::Session s;
  std::unique_ptr<manager::ui::Manager> m;
  explicit Twin(const QString& config) {
    activation::setPluginFolder(QStringLiteral(MVNZ_BIN_DIR) + "/Plugins");
    m = StartedManager(s, config);
    m->window().show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&m->window()));
  }
  ~Twin() {
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
  }
  manager::ui::ScriptEditor& editor() {
    m->openScriptEditor(true);
    manager::ui::ScriptEditor& ed = m->scriptEditor();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&ed));
    return ed;
  }
  QWidget* tool(const char* key) {
    manager::ui::ScriptEditor& ed = m->scriptEditor();
    return ed.findChild<QToolBar*>("Toolbar")->widgetForAction(ed.button(QLatin1String(key)));
  }
};

// The real program with the script editor opened from the side bar (its link by the
// mnemonic it shares with the Copy button, then Space).
struct RealEditor {
  QProcess manager;
  QString window, editor;
  explicit RealEditor(const TestDisplay& display) {
    window = StartManagerWindow(manager, display);
    if (window.isEmpty()) return;
    EXPECT_TRUE(display.keys(window, {"alt+c", "space"}));
    editor = display.waitForVisible("Command Script");
    EXPECT_FALSE(editor.isEmpty());
  }
  ~RealEditor() {
    if (manager.state() != QProcess::NotRunning) manager.kill(), manager.waitForFinished(10000);
  }
};

// The default file written with input, the real program's script editor opened on it,
// and its twin built here over the same file.
struct BothEditors {
  BothEditors(const TestDisplay& display, const QByteArray& input)
      : written((PutFile(manager::DefaultConfigPath(), input), true)),
        real(display),
        twin(manager::DefaultConfigPath()) {}
  // The twin's editor, at the real one's size.
  manager::ui::ScriptEditor& sized(const TestDisplay& display) {
    manager::ui::ScriptEditor& ed = twin.editor();
    SizeLike(display, real.editor, &ed);
    return ed;
  }
  bool written;
  RealEditor real;
  Twin twin;
};

}  // namespace mvnz::test
