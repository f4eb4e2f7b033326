// End to end under Xvfb (a 1,280-pixel screen): the real MervaneZuri's script editor
// opened over a palette width stored on a wider screen, also with every window drawn
// twice as large. Escape closes the editor; the width it stores is one that leaves the
// script and its splitter in the window, so the next opening shows them too.
#include <gtest/gtest.h>

#include "controls/panehost.h"
#include "endtoend.h"
#include "manager/identity.h"
#include "manager/filecommands.h"
#include "platform/registry.h"
#include "realwindow.h"
#include "testenv.h"

using namespace mvnz;
using namespace mvnz::manager;
using namespace mvnz::test;

TEST(PaletteEndToEnd, AStoredWidthWiderThanTheScreenLeavesTheScriptVisible) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  const QString key = QString::fromLatin1(kManagerKey);
  const struct {
    const char* scale;  // QT_SCALE_FACTOR; "" for none
    const char* width;  // CSlistWidth stored, in twips
  } cases[] = {{"", "21000"}, {"2", "10500"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("scale ") + c.scale + ", width " + c.width);
    ASSERT_NO_FATAL_FAILURE(
        PutFile(DefaultConfigPath(), Canonical("/srv/in", "/srv/done", "/srv/logs", "\\.txt$")));
    registry::writeValue(key, "CSlistWidth", c.width);
    qputenv("QT_SCALE_FACTOR", c.scale);
    RealEditor real(display);
    qunsetenv("QT_SCALE_FACTOR");
    ASSERT_FALSE(real.editor.isEmpty());
    const std::optional<QRect> shown = Geometry(display, real.editor);
    ASSERT_TRUE(shown.has_value());
    const int scale = *c.scale ? QByteArray(c.scale).toInt() : 1;
    const int windowTwips = shown->width() / scale * controls::kTwipsPerPixel;
    ASSERT_LT(windowTwips, QByteArray(c.width).toInt()) << "the screen holds the stored width";
    ASSERT_TRUE(display.keys(real.editor, {"Escape"}));
    ASSERT_TRUE(WaitGone(display, "Command Script"));
    const int stored = registry::readValue(key, "CSlistWidth").value_or("").toInt();
    EXPECT_GT(stored, 0);
    EXPECT_LE(stored + controls::panelayout::kMinPaneTwips, windowTwips)
        << "closing stored a palette that hides the script";
    ASSERT_NO_FATAL_FAILURE(QuitManager(display, real.window, real.manager));
  }
}
