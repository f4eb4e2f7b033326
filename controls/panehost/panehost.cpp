/*
 * Implements the captioned pane container. Property setters store a value, then re-place the
 * caption bar, re-arrange or repaint, and tell the host through PropertyChanged. Arrangement goes
 * through the Layout adapter, which hands the contained controls to panelayout::arrange in twips
 * and applies the bars it returns to a pool of internal bar widgets. Each child carries dynamic
 * properties holding the twips it was last given, the pixels they became and the extent it asked
 * for, so geometry reads back without rounding drift. Flags such as m_arranging, m_inResize,
 * m_painting and m_splitterDrag stop arrangement from re-entering itself, from running inside a
 * paint and from running during a drag. Mouse input drives the sizing frame and the host's mouse
 * events, while an event filter handles caption-bar drags, which move the control, and splitter
 * drags, which take effect on release.
 */
#include "controls/panehost.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <cmath>
#include <utility>

#include "controls/propertybag.h"

namespace mvnz::controls {

namespace {

const char* const kTwipsProperty = "mvnzTwips";    // last geometry given, in twips
const char* const kPixelsProperty = "mvnzPixels";  // ... and the pixels it became
const char* const kAskedProperty = "mvnzAsked";    // extent given by the host or a drag
// Set on the caption bar and on every splitter bar, so that ContainedControls leaves them out of
// the arrangement.
const char* const kInternalProperty = "mvnzPaneInternal";

constexpr OleColor kDefaultBackColor = 0x8000000Fu;
constexpr OleColor kDefaultFontColor = 0x80000009u;
// The Resize event type doubles as the message id passed to HookMessage, UnhookMessage and
// WindowProc.
constexpr int kSizeMessage = int(QEvent::Resize);

// Rounds to the nearest pixel: 22 twips give 1 pixel, 23 give 2, and 7 give 0.
int toPixels(int twips) { return int(std::lround(double(twips) / kTwipsPerPixel)); }

// Maps a system colour index to a palette role; indexes without their own case fall back to the
// button colour.
QColor systemColor(int index, const QPalette& pal) {
  switch (index) {
    case 0:  // scroll bar
    case 10:
    case 11:
    case 15:  // button face
      return pal.color(QPalette::Button);
    case 1:
    case 12:
    case 16:  // button shadow
      return pal.color(QPalette::Dark);
    case 2:   // active caption
    case 13:  // highlight
    case 29:
      return pal.color(QPalette::Active, QPalette::Highlight);
    case 3:
    case 28:
      return pal.color(QPalette::Inactive, QPalette::Highlight).lighter(120);
    case 4:
    case 30:
      return pal.color(QPalette::Window);
    case 5:
      return pal.color(QPalette::Base);
    case 6:
    case 7:
      return pal.color(QPalette::WindowText);
    case 8:
      return pal.color(QPalette::Text);
    case 9:   // caption text
    case 14:  // highlight text
      return pal.color(QPalette::Active, QPalette::HighlightedText);
    case 17:
      return pal.color(QPalette::Disabled, QPalette::Text);
    case 18:
      return pal.color(QPalette::ButtonText);
    case 19:
      return pal.color(QPalette::Inactive, QPalette::HighlightedText);
    case 20:  // button highlight
      return pal.color(QPalette::Light);
    case 21:  // 3-D dark shadow
      return pal.color(QPalette::Shadow);
    case 22:  // 3-D light
      return pal.color(QPalette::Midlight);
    case 23:
      return pal.color(QPalette::ToolTipText);
    case 24:
      return pal.color(QPalette::ToolTipBase);
    case 26:
      return pal.color(QPalette::Link);
    case 27:  // gradient of the active caption
      return pal.color(QPalette::Active, QPalette::Highlight).lighter(150);
    default:
      return pal.color(QPalette::Button);
  }
}

// Reads from the application palette, not from the widget's own palette, so a BackColor set on the
// control does not affect it.
QColor sys(int index) { return systemColor(index, QGuiApplication::palette()); }

// One bevel: top and left lines in one colour, bottom and right in the other.
void bevel(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  // The top and left lines stop one pixel short, so the bottom-right colour owns both corner
  // pixels it shares with them.
  p.setPen(topLeft);
  p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
  p.setPen(bottomRight);
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

// The platform's edge drawing for the border styles.
void drawEdge(QPainter& p, const QRect& r, eBorderStyles style) {
  // Raised and Insert each draw two nested bevels one pixel apart, with their colours swapped
  // between the two styles; Frame pairs an inward bevel with an outward one.
  switch (style) {
    case eBorderStyles::Single:
      p.setPen(sys(6));
      p.setBrush(Qt::NoBrush);
      p.drawRect(r.adjusted(0, 0, -1, -1));
      break;
    case eBorderStyles::Raised:
      bevel(p, r, sys(22), sys(21));
      bevel(p, r.adjusted(1, 1, -1, -1), sys(20), sys(16));
      break;
    case eBorderStyles::Insert:
      bevel(p, r, sys(16), sys(20));
      bevel(p, r.adjusted(1, 1, -1, -1), sys(21), sys(22));
      break;
    case eBorderStyles::Frame:
      bevel(p, r, sys(16), sys(20));
      bevel(p, r.adjusted(1, 1, -1, -1), sys(20), sys(16));
      break;
    case eBorderStyles::None:
      break;
  }
}

// Builds the host's shift mask from the keyboard modifiers: Shift is 1, Control is 2 and Alt is 4,
// so Shift+Alt gives 5.
qint16 shiftState(Qt::KeyboardModifiers m) {
  qint16 s = 0;
  if (m & Qt::ShiftModifier) s |= 1;
  if (m & Qt::ControlModifier) s |= 2;
  if (m & Qt::AltModifier) s |= 4;
  return s;
}

// Same bit pattern for mouse buttons: left 1, right 2, middle 4.
qint16 buttonCode(Qt::MouseButtons b) {
  qint16 c = 0;
  if (b & Qt::LeftButton) c |= 1;
  if (b & Qt::RightButton) c |= 2;
  if (b & Qt::MiddleButton) c |= 4;
  return c;
}

// Virtual-key code of a key; 0 for keys without one.
qint16 keyCode(int key) {
  // Letters and digits pass through unchanged, since Qt's codes for them equal the virtual-key
  // codes.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
    return qint16(key);
  // F-keys map to consecutive codes starting at 112, so F3 gives 114.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return qint16(112 + key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Tab:
      return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Shift:
      return 16;
    case Qt::Key_Control:
      return 17;
    case Qt::Key_Alt:
      return 18;
    case Qt::Key_Pause:
      return 19;
    case Qt::Key_CapsLock:
      return 20;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_PageUp:
      return 33;
    case Qt::Key_PageDown:
      return 34;
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Delete:
      return 46;
    default:
      return 0;
  }
}

// Bit flags for the sides of the sizing frame; a corner combines two of them.
enum : int { kLeftEdge = 1, kTopEdge = 2, kRightEdge = 4, kBottomEdge = 8 };

// The mouse event of a button press, a move or a button release; nullptr for any
// other event.
QMouseEvent* pressMoveOrRelease(QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease)
    return nullptr;
  return static_cast<QMouseEvent*>(event);
}

// Only the left and right buttons count; a held middle button does not stop an arrangement.
bool buttonsDown() { return QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton); }

}  // namespace

QColor oleColorToQColor(OleColor color, const QPalette& palette) {
  // With the high bit set, the low byte selects a system colour. Otherwise the bytes are read as
  // red, green and blue from the low end, so 0x00FF0000 becomes pure blue.
  if (color & 0x80000000u) return systemColor(int(color & 0xFFu), palette);
  return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

QRegion hollowRegion(const QSize& window, const QSize& client, bool hollow) {
  const QRegion whole(0, 0, window.width(), window.height());
  if (!hollow) return whole;
  // When window and client sizes are equal, as for a widget with no contents margins, border and
  // topInset both come out as 1. A 6x40 bar then keeps only its outer one-pixel ring, because
  // (1,1,4,38) is cut out of it.
  const int border = (window.width() - client.width() + 2) / 2;
  const int topInset = window.height() + 2 - border - client.height();
  return whole.subtracted(
      QRegion(border, topInset, window.width() - 2 * border, window.height() - border - topInset));
}

// The control's contained controls as the arrangement sees them: each with the
// extent it was given; or, for a splitter drag (which gives them new ones), as they
// stand.
class ZephContainer::Layout : public panelayout::Surface {
 public:
  enum class Use { Arrange, SplitterMove };
  // The child list is taken once at construction, so a Layout sees a fixed set of children for the
  // whole pass.
  Layout(ZephContainer& c, Use use) : c_(c), children_(c.ContainedControls()), use_(use) {}
  int childCount() const override { return int(children_.size()); }
  panelayout::Child child(int index) const override {
    QWidget* w = children_[index];
    // During arrangement a child reports the extent it asked for, not its current one, so a pane
    // that was narrowed can get its extent back. A splitter move works from the extents as they
    // are now shown.
    return {use_ == Use::Arrange ? c_.askedGeometry(w) : c_.childGeometry(w), w->isVisibleTo(&c_)};
  }
  panelayout::Geometry placeChild(int index, const panelayout::Geometry& g) override {
    // Arrangement places the child without changing its asked extent. A splitter move goes through
    // setChildGeometry, which records the new extent as the asked one.
    if (use_ == Use::Arrange)
      c_.placeChild(children_[index], g);
    else
      c_.setChildGeometry(children_[index], g);
    // Reads the geometry back, so the caller sees where the widget actually ended up.
    return c_.childGeometry(children_[index]);
  }
  int scaleWidth() const override { return c_.ScaleWidth(); }
  int scaleHeight() const override { return c_.ScaleHeight(); }

 private:
  ZephContainer& c_;
  QList<QWidget*> children_;
  Use use_;
};

ZephContainer::ZephContainer(QWidget* parent) : QWidget(parent) {
  // Creation: the caption bar, a picture box of the control's own.
  m_captionBar = new QWidget(this);
  m_captionBar->setObjectName(QStringLiteral("m_CaptionBar"));
  // The internal flag and the event filter let the control paint the caption bar itself and take
  // over its mouse input, while keeping it out of ContainedControls.
  m_captionBar->setProperty(kInternalProperty, true);
  m_captionBar->setAutoFillBackground(true);
  QPalette pal = m_captionBar->palette();
  pal.setColor(QPalette::Window, sys(2));
  m_captionBar->setPalette(pal);
  m_captionBar->hide();
  m_captionBar->installEventFilter(this);
  // One bar is created up front; ArrangeChildren adds more when there are more children.
  ensureSplitterBars(1);
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  // Runs last, because it sets the caption bar's font and places the bar, so the bar has to exist
  // already.
  InitProperties();
}

// Detaching checks m_hookAttached, so destroying a control that never attached a hook is a no-op.
ZephContainer::~ZephContainer() { detachSizeHook(); }

// ---- properties -------------------------------------------------------------

void ZephContainer::setAutoSizeChildren(bool value) {
  m_autoSizeChildren = value;
  if (value) {
    ResizeHandling();
  } else {
    // Turning the arrangement off only hides the bars; the children stay where they were last
    // placed.
    for (QWidget* bar : m_splitterBars) bar->hide();
  }
  notify("AutoSizeChildren");
}

void ZephContainer::setAutoSizeChildrenType(eAutoSizeChildrenTypes value) {
  if (value != m_autoSizeChildrenType) {
    m_autoSizeChildrenType = value;
    // Even types have no splitter, so switching to one turns the splitter off as well.
    if (!panelayout::isUneven(value)) m_splitter = false;
    Refresh();
  }
  notify("AutoSizeChildrenType");
}

void ZephContainer::setBorderStyle(eBorderStyles value) {
  if (value != m_borderStyle) {
    m_borderStyle = value;
    Refresh();
  }
  notify("BorderStyle");
}

void ZephContainer::setBorderWidth(qint16 value) {
  // Negative widths are ignored, but PropertyChanged is still emitted.
  if (value >= 0 && value != m_borderWidth) {
    m_borderWidth = value;
    if (m_autoSizeChildren) Refresh();
  }
  notify("BorderWidth");
}

void ZephContainer::setCaption(const QString& value) {
  if (value != m_caption) {
    m_caption = value;
    ShowCaptionBar();
    ResizeHandling();
  }
  notify("Caption");
}

void ZephContainer::setChildSpacing(qint16 value) {
  // Spacing below 1 twip is ignored, so the arrangement always leaves a gap between panes.
  if (value >= 1 && value != m_childSpacing) {
    m_childSpacing = value;
    if (m_autoSizeChildren) Refresh();
  }
  notify("ChildSpacing");
}

QFont ZephContainer::Font() const { return m_captionBar->font(); }

void ZephContainer::setFont(const QFont& value) {
  m_captionBar->setFont(value);
  ShowCaptionBar();
  ResizeHandling();
  notify("Font");
}

void ZephContainer::setFontColor(OleColor value) {
  m_fontColor = value;
  m_captionBar->update();
  notify("FontColor");
}

void ZephContainer::setMoveable(bool value) {
  if (value != m_moveable) {
    m_moveable = value;
    ShowCaptionBar();
    ResizeHandling();
  }
  notify("Moveable");
}

void ZephContainer::setSizeable(bool value) {
  if (value != m_sizeable) {
    m_sizeable = value;
    setSizeableStyle();
    PlaceCaptionBar();
  }
  notify("Sizeable");
}

void ZephContainer::setSplitter(bool value) {
  // The splitter turns on only for the uneven types; asking for it under asEvenVert leaves it off.
  const bool effective = value && panelayout::isUneven(m_autoSizeChildrenType);
  if (effective != m_splitter) {
    m_splitter = effective;
    ArrangeChildren();
  }
  notify("Splitter");
}

void ZephContainer::setBackColor(OleColor value) {
  m_backColor = value;
  applyBackColor();
  notify("BackColor");
}

qint32 ZephContainer::hwnd() { return windowHandleOf(this); }

void ZephContainer::setWidth(int twips) { resize(toPixels(twips), height()); }
void ZephContainer::setHeight(int twips) { resize(width(), toPixels(twips)); }
// The client extent excludes the sizing frame on both sides: a 100-pixel-wide control with a
// 4-pixel frame has a ScaleWidth of (100 - 8) * 15 = 1380.
int ZephContainer::ScaleWidth() const { return qMax(0, width() - 2 * m_frame) * kTwipsPerPixel; }
int ZephContainer::ScaleHeight() const { return qMax(0, height() - 2 * m_frame) * kTwipsPerPixel; }

QColor ZephContainer::backQColor() const {
  return oleColorToQColor(m_backColor, QGuiApplication::palette());
}

void ZephContainer::applyBackColor() {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, backQColor());
  setPalette(pal);
  // Splitter bars share the control's background so they blend in when they are not being dragged.
  for (QWidget* bar : m_splitterBars) bar->setPalette(pal);
}

QFont ZephContainer::ambientFont() const {
  // The font of the widget that holds the control serves as the default font, both for
  // InitProperties and for deciding whether WriteProperties stores the Font.
  return parentWidget() ? parentWidget()->font() : QApplication::font();
}

// ---- children ---------------------------------------------------------------

QList<QWidget*> ZephContainer::ContainedControls() const {
  QList<QWidget*> out;
  // Follows children(), the order in which widgets were parented to the control. Top-level windows
  // and the internal caption and splitter bars are skipped.
  for (QObject* o : children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w && !w->isWindow() && !w->property(kInternalProperty).toBool()) out.append(w);
  }
  return out;
}

panelayout::Geometry ZephContainer::childGeometry(QWidget* child) const {
  const QRect px = child->geometry();
  // While a child stays where it was put, its twips are the ones it was given,
  // so the arithmetic does not drift by pixel rounding.
  if (child->property(kPixelsProperty).toRect() == px.translated(-m_frame, -m_frame)) {
    const QRect tw = child->property(kTwipsProperty).toRect();
    return {tw.x(), tw.y(), tw.width(), tw.height()};
  }
  // A child moved by other code is converted straight from its pixels, which are multiples of 15
  // twips.
  return {(px.x() - m_frame) * kTwipsPerPixel, (px.y() - m_frame) * kTwipsPerPixel,
          px.width() * kTwipsPerPixel, px.height() * kTwipsPerPixel};
}

void ZephContainer::setChildGeometry(QWidget* child, const panelayout::Geometry& g) {
  placeChild(child, g);
  // Only width and height are kept as the asked extent; the position is always read from the
  // current geometry.
  child->setProperty(kAskedProperty, QSize(g.width, g.height));
}

panelayout::Geometry ZephContainer::askedGeometry(QWidget* child) const {
  panelayout::Geometry g = childGeometry(child);
  // Takes the position from where the child stands now, and the extent from what was asked, when
  // an asked extent was ever recorded.
  if (const QVariant asked = child->property(kAskedProperty); asked.isValid()) {
    g.width = asked.toSize().width();
    g.height = asked.toSize().height();
  }
  return g;
}

void ZephContainer::placeChild(QWidget* child, const panelayout::Geometry& g) {
  // Extents that round below zero become zero, and the rectangle is offset by the sizing frame,
  // because child coordinates include the frame.
  const QRect px(toPixels(g.left), toPixels(g.top), qMax(0, toPixels(g.width)),
                 qMax(0, toPixels(g.height)));
  child->setGeometry(px.translated(m_frame, m_frame));
  child->setProperty(kTwipsProperty, QRect(g.left, g.top, g.width, g.height));
  child->setProperty(kPixelsProperty, px);
}

// The pool only grows; surplus bars are hidden by applyBars rather than deleted. A count of zero
// or less, as with no children, adds nothing.
void ZephContainer::ensureSplitterBars(int count) {
  while (int(m_splitterBars.size()) < count) {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("SplitterBar%1").arg(m_splitterBars.size()));
    bar->setProperty(kInternalProperty, true);
    bar->setAutoFillBackground(true);
    bar->setPalette(palette());
    bar->hide();
    bar->installEventFilter(this);
    m_splitterBars.push_back(bar);
  }
}

QList<QWidget*> ZephContainer::splitterBars() const {
  return QList<QWidget*>(m_splitterBars.begin(), m_splitterBars.end());
}

QString ZephContainer::splitterTag(int bar) const {
  // Returns an empty string for an index outside the last arrangement's table or for an unused
  // bar; the bar between children 0 and 2 gives "0:2".
  if (bar < 0 || bar >= int(m_barTable.size()) || m_barTable[size_t(bar)].first < 0) return {};
  const auto& b = m_barTable[size_t(bar)];
  return QString::number(b.first) + u':' + QString::number(b.second);
}

void ZephContainer::applyBars(const std::vector<panelayout::Bar>& bars) {
  // The table is kept so that a later splitter drag knows which two children bar k sits between.
  m_barTable = bars;
  for (size_t k = 0; k < m_splitterBars.size(); ++k) {
    QWidget* w = m_splitterBars[k];
    if (k >= bars.size() || bars[k].first < 0) {
      w->hide();
      continue;
    }
    const auto& b = bars[k];
    placeChild(w, b.geometry);
    w->setCursor(b.vertical ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    w->setPalette(palette());
    w->setVisible(b.visible);
    // Raised so the bar stays above the panes it separates and keeps getting the mouse.
    w->raise();
  }
}

// ---- arrangement, caption bar, border ---------------------------------------

void ZephContainer::ArrangeChildren() {
  // m_arranging stops recursion when placing a child resizes the control and triggers
  // ResizeHandling again.
  if (!m_autoSizeChildren || m_arranging) return;
  // Held back while a mouse button is down, so that dragging a border or a
  // splitter does not arrange at every step; the resize handling always runs.
  if (!m_inResize && buttonsDown()) return;
  m_arranging = true;
  Layout surface(*this, Layout::Use::Arrange);
  // One bar per child but the last, matching what arrange returns.
  ensureSplitterBars(surface.childCount() - 1);
  panelayout::Params p;
  p.type = m_autoSizeChildrenType;
  p.captionOffset = GetCaptionOffset();
  p.borderWidth = m_borderWidth;
  p.childSpacing = m_childSpacing;
  p.designing = !m_userMode;
  p.splitter = m_splitter;
  applyBars(panelayout::arrange(p, surface).bars);
  m_arranging = false;
}

void ZephContainer::ResizeHandling() {
  // Resize is emitted on every call, including nested ones; only the placement below is guarded
  // against re-entry.
  emit Resize();
  if (m_inResize) return;
  m_inResize = true;
  // The border is repainted before the caption bar and children move, so a changed frame or
  // caption height shows on the next paint.
  update();  // the border is drawn on the next paint
  PlaceCaptionBar();
  ArrangeChildren();
  m_inResize = false;
}

void ZephContainer::Refresh() {
  // Arrangement is skipped while one is running, while a splitter move is being applied, during a
  // drag or inside a paint. The repaint is still scheduled in those cases.
  if (!m_arranging && !m_applyingSplitterMove && !m_splitterDrag && !m_painting) ArrangeChildren();
  update();
}

void ZephContainer::ShowCaptionBar() {
  // The bar is needed for a caption text or for moving the control; without either it is hidden
  // and GetCaptionOffset gives 0.
  if (!m_caption.isEmpty() || m_moveable) {
    PlaceCaptionBar();
    m_captionBar->update();
    if (!m_captionShown) {
      m_captionBar->show();
      // The control is repainted only when the bar first appears, because the inner border moves
      // down below it.
      update();
    }
    m_captionShown = true;
  } else {
    m_captionBar->hide();
    m_captionShown = false;
  }
}

void ZephContainer::PlaceCaptionBar() {
  int widthTwips = ScaleWidth();
  // Before the control has a client width, the bar keeps its current width instead of collapsing
  // to zero.
  if (widthTwips == 0) widthTwips = m_captionBar->width() * kTwipsPerPixel;
  const int textTwips = QFontMetrics(m_captionBar->font()).height() * kTwipsPerPixel;
  placeChild(m_captionBar, {0, 0, widthTwips, panelayout::captionBarHeight(textTwips)});
}

int ZephContainer::GetCaptionOffset() const {
  if (!m_captionShown) return 0;
  // Reads the stored twips of the bar, so the offset matches exactly what PlaceCaptionBar gave it.
  const panelayout::Geometry g = childGeometry(m_captionBar);
  return panelayout::captionOffset(true, g.top, g.height);
}

QRect ZephContainer::GetInnerRect() const {
  QRect r(m_frame, m_frame, qMax(0, width() - 2 * m_frame), qMax(0, height() - 2 * m_frame));
  if (m_captionShown) {
    const panelayout::Geometry g = childGeometry(m_captionBar);
    // The border's top edge sits one pixel below the caption bar. A 300-twip bar at top 0 with a
    // 4-pixel frame puts it at 300 / 15 + 4 + 1 = 25.
    const int top = int(std::lround(double(g.top + g.height) / kTwipsPerPixel + r.top() + 1));
    r.setTop(top);
  }
  return r;
}

void ZephContainer::drawBorder(QPainter& painter) {
  // The sizing frame around the client area is a raised edge.
  if (m_frame > 0) drawEdge(painter, rect(), eBorderStyles::Raised);
  drawEdge(painter, GetInnerRect(), m_borderStyle);
}

void ZephContainer::drawCaptionBar(QPainter& p) {
  const QRect r = m_captionBar->rect();
  QLinearGradient gradient(r.topLeft(), r.topRight());
  gradient.setColorAt(0, sys(2));
  gradient.setColorAt(1, sys(27));
  p.fillRect(r, gradient);
  p.setFont(m_captionBar->font());
  p.setPen(oleColorToQColor(m_fontColor, QGuiApplication::palette()));
  const QFontMetrics fm(m_captionBar->font());
  // The text starts 25 twips in (2 pixels after rounding), and its baseline sits at the font's
  // ascent, so the glyphs start at the bar's top.
  p.drawText(QPoint(toPixels(25), fm.ascent()), m_caption);
}

void ZephContainer::setSizeableStyle() {
  // A delta of 0 means the frame already matches Sizeable, so nothing moves or repaints.
  const int frame = m_sizeable ? kSizingFrame : 0;
  const int delta = frame - m_frame;
  if (delta == 0) return;
  // Children keep their client coordinates when the frame comes or goes.
  for (QObject* o : children())
    if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
      w->move(w->pos() + QPoint(delta, delta));
  m_frame = frame;
  update();
}

void ZephContainer::ReleaseCursorClip() { m_cursorClip.reset(); }

qint16 ZephContainer::HitTestAt(float X, float Y) {
  // By default a point inside the client area hits with result 3 and any other point gives 0; the
  // host's handler may change the point or the result through the references.
  const bool inside = X >= 0 && Y >= 0 && X < ScaleWidth() && Y < ScaleHeight();
  qint16 result = inside ? 3 : 0;
  emit HitTest(X, Y, result);
  return result;
}

// ---- persistence ------------------------------------------------------------

void ZephContainer::InitProperties() {
  // The default caption font is the ambient font set to 10 points and bold.
  QFont f = ambientFont();
  f.setPointSize(10);
  f.setBold(true);
  m_captionBar->setFont(f);
  m_fontColor = kDefaultFontColor;
  m_borderWidth = 50;
  m_childSpacing = 50;
  m_sizeable = false;
  m_autoSizeChildrenType = asEvenHorz;
  m_autoSizeChildren = false;
  m_splitter = false;
  m_borderStyle = eBorderStyles::None;
  m_moveable = false;
  m_caption.clear();
  m_backColor = kDefaultBackColor;
  // The values are applied to widgets only after every field is reset, because setSizeableStyle
  // and ShowCaptionBar read several of them.
  applyBackColor();
  setSizeableStyle();
  ShowCaptionBar();
}

void ZephContainer::WriteProperties(PropertyBag& bag) const {
  bag.write(QStringLiteral("Sizeable"), m_sizeable, false);
  bag.write(QStringLiteral("BorderStyle"), qint32(m_borderStyle), qint32(0));
  bag.write(QStringLiteral("Caption"), m_caption, QString());
  bag.write(QStringLiteral("AutoSizeChildrenType"), qint32(m_autoSizeChildrenType), qint32(1));
  bag.write(QStringLiteral("AutoSizeChildren"), m_autoSizeChildren, false);
  bag.write(QStringLiteral("BorderWidth"), int(m_borderWidth), 50);
  bag.write(QStringLiteral("ChildSpacing"), int(m_childSpacing), 50);
  bag.write(QStringLiteral("Splitter"), m_splitter, false);
  bag.write(QStringLiteral("BackColor"), uint(m_backColor), uint(kDefaultBackColor));
  bag.write(QStringLiteral("Moveable"), m_moveable, false);
  // The Font default is the ambient font, so a caption font equal to its holder's is not stored.
  bag.write(QStringLiteral("Font"), Font(), ambientFont());
  bag.write(QStringLiteral("FontColor"), uint(m_fontColor), uint(kDefaultFontColor));
}

std::optional<HookError> ZephContainer::ReadProperties(const PropertyBag& bag) {
  const auto int16 = [&](const char* name, int def) {
    // Stored numbers are clamped to the qint16 range, so a stored 40000 reads as 32767.
    return qint16(qBound(-32768, bag.read(QString::fromLatin1(name), def).toInt(), 32767));
  };
  // Taken as stored, without the setters' checks.
  m_sizeable = bag.read(QStringLiteral("Sizeable"), false).toBool();
  m_borderStyle = eBorderStyles(bag.read(QStringLiteral("BorderStyle"), qint32(0)).toInt());
  m_autoSizeChildrenType =
      eAutoSizeChildrenTypes(bag.read(QStringLiteral("AutoSizeChildrenType"), qint32(1)).toInt());
  m_autoSizeChildren = bag.read(QStringLiteral("AutoSizeChildren"), false).toBool();
  m_borderWidth = int16("BorderWidth", 50);
  m_childSpacing = int16("ChildSpacing", 50);
  m_splitter = bag.read(QStringLiteral("Splitter"), false).toBool();
  m_moveable = bag.read(QStringLiteral("Moveable"), false).toBool();
  m_backColor = bag.read(QStringLiteral("BackColor"), uint(kDefaultBackColor)).toUInt();
  applyBackColor();
  m_caption = bag.read(QStringLiteral("Caption"), QString()).toString();
  m_captionBar->setFont(bag.read(QStringLiteral("Font"), ambientFont()).value<QFont>());
  m_fontColor = bag.read(QStringLiteral("FontColor"), uint(kDefaultFontColor)).toUInt();

  // The holder at load time limits the cursor during caption drags, even if the control is later
  // reparented.
  m_containerWindow = parentWidget();
  setSizeableStyle();
  ShowCaptionBar();
  std::optional<HookError> error;
  // The size hook is attached only at run time; in design mode error stays empty.
  if (m_userMode) attachSizeHook(&error);
  return error;
}

// ---- size hook --------------------------------------------------------------

void ZephContainer::attachSizeHook(std::optional<HookError>* error) {
  // Any earlier hook is removed first, so reading properties twice does not register twice.
  detachSizeHook();
  *error = HookMessage(this, hwnd(), kSizeMessage);
  // m_hookAttached is set only on success, so detachSizeHook does not try to unhook a hook that
  // failed.
  if (!*error) m_hookAttached = true;
}

void ZephContainer::detachSizeHook() {
  if (!m_hookAttached) return;
  UnhookMessage(this, hwnd(), kSizeMessage);
  m_hookAttached = false;
}

qintptr ZephContainer::WindowProc(qint32 hWnd, qint32 iMsg, QEvent*) {
  // Only the size message for the control's own handle triggers ResizeHandling; the return value
  // is always 0.
  if (iMsg == kSizeMessage && hWnd == hwnd()) ResizeHandling();
  return 0;
}

// ---- events -----------------------------------------------------------------

void ZephContainer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // During a splitter drag, splitterMouse holds m_painting true, so a paint then redraws the
  // border only and posts no arrangement.
  if (m_painting) {  // a splitter drag: keep the border, nothing else
    drawBorder(painter);
    return;
  }
  m_painting = true;
  // Children are not moved from inside a paint; the arrangement follows it.
  if (!m_arranging && !m_applyingSplitterMove && !m_splitterDrag && !m_arrangePosted) {
    // m_arrangePosted lets only one queued arrangement wait at a time, however many paints come
    // before it runs.
    m_arrangePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          m_arrangePosted = false;
          // The conditions are checked again when the queued call runs, because a splitter drag
          // may have started in the meantime.
          if (!m_painting && !m_applyingSplitterMove && !m_splitterDrag) ArrangeChildren();
        },
        Qt::QueuedConnection);
  }
  drawBorder(painter);
  m_painting = false;
  emit Paint();
}

void ZephContainer::showEvent(QShowEvent*) { emit Show(); }
void ZephContainer::hideEvent(QHideEvent*) { emit Hide(); }

int ZephContainer::sizingEdges(const QPoint& pos) const {
  if (m_frame == 0) return 0;
  int edges = 0;
  // Each side within m_frame pixels of the edge adds its flag: with a 4-pixel frame, (2,2) gives
  // left and top, a corner.
  if (pos.x() < m_frame) edges |= kLeftEdge;
  if (pos.x() >= width() - m_frame) edges |= kRightEdge;
  if (pos.y() < m_frame) edges |= kTopEdge;
  if (pos.y() >= height() - m_frame) edges |= kBottomEdge;
  return edges;
}

bool ZephContainer::onOwnSurface(const QPoint& pos) const {
  // Not the sizing frame, and not the caption bar, a splitter bar or a child.
  return sizingEdges(pos) == 0 && !childAt(pos);
}

void ZephContainer::raiseMouse(int which, QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (!onOwnSurface(pos)) return;
  // A move reports every button held down; a press or release reports only the button that
  // changed.
  qint16 button = which == 1 ? buttonCode(event->buttons()) : buttonCode(event->button());
  qint16 shift = shiftState(event->modifiers());
  // Coordinates are in client twips: pixel x 10 with a 4-pixel frame gives (10 - 4) * 15 = 90.
  float x = float((event->position().x() - m_frame) * kTwipsPerPixel);
  float y = float((event->position().y() - m_frame) * kTwipsPerPixel);
  if (which == 0) emit MouseDown(button, shift, x, y);
  if (which == 1) emit MouseMove(button, shift, x, y);
  if (which == 2) emit MouseUp(button, shift, x, y);
}

void ZephContainer::mousePressEvent(QMouseEvent* event) {
  const int edges = sizingEdges(event->position().toPoint());
  // A left press on the frame starts a resize from the current geometry and raises no MouseDown.
  if (edges && event->button() == Qt::LeftButton) {
    m_sizingEdges = edges;
    m_sizingStart = event->globalPosition().toPoint();
    m_sizingGeometry = geometry();
    return;
  }
  raiseMouse(0, event);
}

void ZephContainer::mouseMoveEvent(QMouseEvent* event) {
  if (m_sizingEdges) {
    const QPoint d = event->globalPosition().toPoint() - m_sizingStart;
    QRect g = m_sizingGeometry;
    // A QRect's right edge is left + width - 1, so keeping right - left at least 2 * frame + 1 (9
    // with a 4-pixel frame) keeps the control at least 10 pixels wide and high.
    const int minimum = 2 * m_frame + 1;
    if (m_sizingEdges & kLeftEdge) g.setLeft(qMin(g.left() + d.x(), g.right() - minimum));
    if (m_sizingEdges & kRightEdge) g.setRight(qMax(g.right() + d.x(), g.left() + minimum));
    if (m_sizingEdges & kTopEdge) g.setTop(qMin(g.top() + d.y(), g.bottom() - minimum));
    if (m_sizingEdges & kBottomEdge) g.setBottom(qMax(g.bottom() + d.y(), g.top() + minimum));
    // setGeometry resizes and moves the control; the arrangement itself stays held back by
    // buttonsDown while the button is down.
    setGeometry(g);
    return;
  }
  const int edges = sizingEdges(event->position().toPoint());
  // Corner cursors are picked first, then the side cursors for a single edge.
  if (edges == (kLeftEdge | kTopEdge) || edges == (kRightEdge | kBottomEdge))
    setCursor(Qt::SizeFDiagCursor);
  else if (edges == (kRightEdge | kTopEdge) || edges == (kLeftEdge | kBottomEdge))
    setCursor(Qt::SizeBDiagCursor);
  else if (edges & (kLeftEdge | kRightEdge))
    setCursor(Qt::SizeHorCursor);
  else if (edges)
    setCursor(Qt::SizeVerCursor);
  else
    unsetCursor();
  raiseMouse(1, event);
}

void ZephContainer::mouseReleaseEvent(QMouseEvent* event) {
  if (m_sizingEdges) {
    // The release that ends a resize raises neither MouseUp nor Click.
    m_sizingEdges = 0;
    return;
  }
  const QPoint pos = event->position().toPoint();
  const bool surface = onOwnSurface(pos);
  // Reading the flag also clears it, so only the release right after a double-click skips Click.
  const bool doubleClicked = std::exchange(m_doubleClicked, false);
  raiseMouse(2, event);
  // Click needs a left button released inside the control on its own surface; a release dragged
  // outside the rectangle gives MouseUp only.
  if (surface && !doubleClicked && event->button() == Qt::LeftButton && rect().contains(pos)) {
    emit Click();
    ReleaseCursorClip();
  }
}

void ZephContainer::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (!onOwnSurface(pos)) return;
  m_doubleClicked = true;
  emit DblClick();
}

void ZephContainer::keyPressEvent(QKeyEvent* event) {
  qint16 code = keyCode(event->key());
  qint16 shift = shiftState(event->modifiers());
  if (code) emit KeyDown(code, shift);
  const QString text = event->text();
  // KeyPress carries only the first character of the text, and only when its code is below 256.
  if (!text.isEmpty() && text.at(0).unicode() < 256) {
    qint16 ascii = qint16(text.at(0).unicode());
    emit KeyPress(ascii);
  }
}

void ZephContainer::keyReleaseEvent(QKeyEvent* event) {
  qint16 code = keyCode(event->key());
  qint16 shift = shiftState(event->modifiers());
  if (code) emit KeyUp(code, shift);
}

bool ZephContainer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_captionBar) {
    if (event->type() == QEvent::Paint) {
      QPainter p(m_captionBar);
      drawCaptionBar(p);
      // The caption bar is painted here and nowhere else, because the filter consumes its paint
      // events.
      return true;
    }
    captionMouse(event);
    // Mouse events still reach the caption bar after captionMouse has looked at them.
    return false;
  }
  for (size_t k = 0; k < m_splitterBars.size(); ++k) {
    if (watched != m_splitterBars[k]) continue;
    // Only the bar being dragged gets the dotted outline; other bars paint their plain background
    // as usual.
    if (event->type() == QEvent::Paint && m_splitterDrag && m_splitterDragBar == int(k)) {
      QWidget* bar = m_splitterBars[k];
      QPainter p(bar);
      p.fillRect(bar->rect(), bar->palette().color(QPalette::Window));
      p.setPen(QPen(Qt::black, 1, Qt::DotLine));
      p.drawRect(bar->rect().adjusted(0, 0, -1, -1));
      return true;
    }
    splitterMouse(int(k), event);
    return false;
  }
  return QWidget::eventFilter(watched, event);
}

void ZephContainer::captionMouse(QEvent* event) {
  auto* me = pressMoveOrRelease(event);
  if (!me) return;
  const auto type = event->type();
  if (type == QEvent::MouseButtonPress) {
    // A drag starts only when the control is Moveable and the left button was pressed.
    if (!m_moveable || me->button() != Qt::LeftButton) return;
    m_captionDrag = true;
    m_captionDragStart = (me->position() * kTwipsPerPixel).toPoint();
    QWidget* holder = m_containerWindow ? m_containerWindow.data() : parentWidget();
    // The clip rectangle is stored in global coordinates; it is applied below by bounding the
    // cursor position, not by moving the system cursor.
    if (holder) m_cursorClip = QRect(holder->mapToGlobal(QPoint(0, 0)), holder->size());
    return;
  }
  if (type == QEvent::MouseButtonRelease) {
    if (!m_captionDrag) return;
    m_captionDrag = false;
    ReleaseCursorClip();
    return;
  }
  if (!m_captionDrag) return;
  // The cursor stays inside the window that holds the control.
  QPoint global = me->globalPosition().toPoint();
  if (m_cursorClip) {
    global.setX(qBound(m_cursorClip->left(), global.x(), m_cursorClip->right()));
    global.setY(qBound(m_cursorClip->top(), global.y(), m_cursorClip->bottom()));
  }
  const QPoint local = m_captionBar->mapFromGlobal(global) * kTwipsPerPixel;
  // The start point is in twips of the caption bar, which moves with the control. Dividing the
  // difference by 15 gives whole pixels, and moving by them brings the cursor back to the same
  // point on the bar.
  const int dx = (m_captionDragStart.x() - local.x()) / kTwipsPerPixel;
  const int dy = (m_captionDragStart.y() - local.y()) / kTwipsPerPixel;
  if (dx != 0 || dy != 0) move(pos() - QPoint(dx, dy));
}

void ZephContainer::splitterMouse(int k, QEvent* event) {
  auto* me = pressMoveOrRelease(event);
  if (!me) return;
  const auto type = event->type();
  QWidget* bar = m_splitterBars[size_t(k)];
  const bool vertical = panelayout::isVertical(m_autoSizeChildrenType);
  const QPoint point = (me->position() * kTwipsPerPixel).toPoint();
  if (type == QEvent::MouseButtonPress) {
    // Presses are ignored unless the splitter is on, and while another bar is already being
    // dragged.
    if (me->button() != Qt::LeftButton || !m_splitter || m_splitterDrag) return;
    m_splitterDrag = true;
    m_splitterDragBar = k;
    m_splitterDragStart = point;
    const panelayout::Geometry g = childGeometry(bar);
    m_splitterBarStart = vertical ? g.top : g.left;
    // The bar is cut down to its outline while dragged, so the panes under it stay visible.
    bar->setMask(hollowRegion(bar->size(), bar->contentsRect().size(), true));
    bar->update();
    // Setting m_painting suppresses arrangement for the whole drag: Refresh skips it and
    // paintEvent draws only the border.
    m_painting = true;
    return;
  }
  if (!m_splitterDrag || m_splitterDragBar != k) return;
  if (type == QEvent::MouseMove) {
    panelayout::Geometry g = childGeometry(bar);
    // The bar follows the cursor along the axis only; a move that does not change that coordinate
    // places nothing.
    if (vertical && point.y() != m_splitterDragStart.y())
      g.top += point.y() - m_splitterDragStart.y();
    else if (!vertical && point.x() != m_splitterDragStart.x())
      g.left += point.x() - m_splitterDragStart.x();
    else
      return;
    placeChild(bar, g);
    return;
  }
  // button up
  if (m_splitter && k < int(m_barTable.size())) {
    panelayout::Geometry g = childGeometry(bar);
    // The distance dragged is measured from where the bar stood when the drag began, in twips.
    const int delta = (vertical ? g.top : g.left) - m_splitterBarStart;
    m_applyingSplitterMove = true;
    Layout surface(*this, Layout::Use::SplitterMove);
    const auto& b = m_barTable[size_t(k)];
    // The children are resized through setChildGeometry, so their new extents become the asked
    // ones. The bar is then put at the position returned, which is back at its start when the move
    // is refused.
    if (const auto at =
            panelayout::applySplitterMove(surface, vertical, b.first, b.second, delta)) {
      (vertical ? g.top : g.left) = *at;
      placeChild(bar, g);
    }
    m_applyingSplitterMove = false;
  }
  // The bar gets its whole rectangle and plain background back, also when the
  // splitter was switched off during the drag, so painting resumes.
  bar->clearMask();
  bar->setPalette(palette());
  bar->update();
  m_painting = false;
  m_splitterDrag = false;
  m_splitterDragBar = -1;
}

}  // namespace mvnz::controls
