/*
 * Builds the log window: a log selector, the "fraMain" container and a two-column grid of
 * timestamp and message, with each row coloured by its level through LogLevelColors. Choosing a
 * log in the selector stores its index in d_.view.SelectedLog, and FillLogWindow then rebuilds the
 * grid from the total log or from that RoziRoruner's buffer. The rebuild keeps at most BufferSize
 * rows, using d_.view.LogWindowNextRow as its counter. Before the pop-up menu opens,
 * PrepareLogMenu enables its last items when the selected RoziRoruner is enabled. SetupLogColumns
 * runs in the constructor and can run again once the settings key is known.
 */
#include "daemon/windows/logwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "controls/panehost.h"
#include "daemon/config.h"
#include "daemon/logging.h"
#include "daemon/windows/logwindows.h"
#include "daemon/windows/windowsettings.h"
#include "library/dates.h"

namespace mvnz::mvnd {

namespace {

// A 16x16 transparent picture, built on first use and shared by every row that has no level icon.
const QPixmap& BlankPicture() {
  static const QPixmap blank = [] {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    return p;
  }();
  return blank;
}

}  // namespace

// Level 1 gives yellow tones, 2 red, 3 blue, and any other value green; back1 is the stronger
// shade and back2 the paler one.
LevelColors LogLevelColors(int level) {
  switch (level) {
    case 1:
      return {qRgb(100, 100, 0), qRgb(255, 255, 192), qRgb(255, 255, 240)};
    case 2:
      return {qRgb(100, 0, 0), qRgb(255, 192, 192), qRgb(255, 240, 240)};
    case 3:
      return {qRgb(0, 0, 100), qRgb(192, 192, 255), qRgb(240, 240, 255)};
    default:
      return {qRgb(0, 100, 0), qRgb(192, 255, 192), qRgb(240, 255, 240)};
  }
}

LogWindow::LogWindow(Daemon& d, QWidget* parent) : QWidget(parent), d_(d) {
  asxLabel1 = new QLabel(QStringLiteral("Select Log :"), this);
  cmbSelectLog = new QComboBox(this);
  cmbSelectLog->setObjectName(QStringLiteral("cmbSelectLog"));
  cmbSelectLog->setToolTip(QStringLiteral("select which log to display"));
  cmbSelectLog->addItem(QStringLiteral("All"));
  cmbSelectLog->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  cmbSelectLog->setMinimumContentsLength(24);
  asxLabel1->setBuddy(cmbSelectLog);

  fraMain = new controls::ZephContainer(this);
  fraMain->setObjectName(QStringLiteral("fraMain"));
  fraMain->setBorderStyle(controls::eBorderStyles::Raised);
  fraMain->setCaption(QStringLiteral("Log Window"));
  fraMain->setAutoSizeChildren(true);

  lvLogwindow = new QTableWidget(0, 2, fraMain);
  lvLogwindow->setObjectName(QStringLiteral("lvLogwindow"));
  lvLogwindow->setFont(QFont(QStringLiteral("Tahoma"), 8));
  lvLogwindow->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvLogwindow->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvLogwindow->setSelectionMode(QAbstractItemView::SingleSelection);
  lvLogwindow->setShowGrid(false);
  lvLogwindow->setWordWrap(false);
  lvLogwindow->verticalHeader()->setVisible(false);
  lvLogwindow->verticalHeader()->setDefaultSectionSize(QFontMetrics(lvLogwindow->font()).height() +
                                                       4);
  lvLogwindow->horizontalHeader()->setStretchLastSection(false);
  lvLogwindow->horizontalHeader()->setHighlightSections(false);
  lvLogwindow->setIconSize(QSize(16, 16));
  lvLogwindow->setContextMenuPolicy(Qt::CustomContextMenu);

  // Icons are keyed by level name, so a row finds its icon through the name of its level; levels 0
  // to 2 are the only ones given one here.
  for (int level = 0; level <= 2; ++level)
    ilLogwindow.insert(d_.log.LevelNames[level], LevelPicture(level));

  mnuLogWindow = new QMenu(QStringLiteral("LogWindow"), this);
  mnuLWclear = mnuLogWindow->addAction(QStringLiteral("&Clear"));
  mnuLWbuffersize = mnuLogWindow->addAction(QStringLiteral("&Buffersize"));
  // mnuBRshow holds the separator's action, so PrepareLogMenu enables and disables it together
  // with the start item.
  mnuBRshow = mnuLogWindow->addSeparator();
  mnuStartNow = mnuLogWindow->addAction(QStringLiteral("Start RoziRoruner Now"));
  connect(mnuLWclear, &QAction::triggered, this, [this] { mvnd::ClearLogWindow(d_); });
  connect(mnuLWbuffersize, &QAction::triggered, this, [this] { emit buffersizeRequested(); });
  connect(mnuStartNow, &QAction::triggered, this, [this] { StartSelectedNow(); });
  connect(lvLogwindow, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    PrepareLogMenu();
    mnuLogWindow->popup(lvLogwindow->viewport()->mapToGlobal(pos));
  });
  // activated fires only on the user's choice; RefillSelector calls selectLog itself after a
  // programmatic change.
  connect(cmbSelectLog, &QComboBox::activated, this, [this](int index) { selectLog(index); });

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(asxLabel1);
  row->addWidget(cmbSelectLog);
  row->addStretch(1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addLayout(row);
  column->addWidget(fraMain, 1);

  SetupLogColumns();
}

void LogWindow::SetupLogColumns() {
  // Redrawing is off while both header items and widths are replaced, so the header is drawn once.
  lvLogwindow->setUpdatesEnabled(false);
  auto* timestamp = new QTableWidgetItem(QStringLiteral("Timestamp"));
  timestamp->setData(Qt::UserRole, QStringLiteral("timestamp"));
  auto* message = new QTableWidgetItem(QStringLiteral("Message"));
  message->setData(Qt::UserRole, QStringLiteral("message"));
  lvLogwindow->setHorizontalHeaderItem(0, timestamp);
  lvLogwindow->setHorizontalHeaderItem(1, message);
  lvLogwindow->setColumnWidth(0, 150);
  // The settings live under a key the start-up names: until it has, the column
  // takes its default, and the start-up sets the columns up again.
  const bool keyKnown = !d_.settings.SettingsKeySuffix.isEmpty();
  lvLogwindow->setColumnWidth(1, keyKnown ? ReadLogColumnWidth2(DaemonSettingsKey(d_.settings))
                                          : kDefaultLogColumnWidth2);
  lvLogwindow->setUpdatesEnabled(true);
}

void LogWindow::AddLogWindowLine(const QString& TimeText, const QString& Text, int Level,
                                 bool HoldDrawing) {
  // Levels without a name (3, or outside 0..3) show no icon.
  const QString name = Level >= 0 && Level <= 3 ? d_.log.LevelNames[Level] : QString();
  const QPixmap icon = name.isEmpty() ? QPixmap() : ilLogwindow.value(name);
  const LevelColors c = LogLevelColors(Level);
  // In a batch the caller has already turned redrawing off and leaves it off; a single line turns
  // it off only for its own insert.
  if (!HoldDrawing) lvLogwindow->setUpdatesEnabled(false);
  const int row = lvLogwindow->rowCount();
  lvLogwindow->insertRow(row);
  auto* time = new QTableWidgetItem(TimeText);
  // A row without an icon keeps its place free, so the times stay aligned.
  time->setIcon(QIcon(icon.isNull() ? BlankPicture() : icon));
  time->setData(Qt::UserRole, Level);
  time->setBackground(QColor(c.back1));
  time->setForeground(QColor(c.text));
  auto* text = new QTableWidgetItem(Text);
  text->setBackground(QColor(c.back2));
  text->setForeground(QColor(c.text));
  lvLogwindow->setItem(row, 0, time);
  lvLogwindow->setItem(row, 1, text);
  if (HoldDrawing) return;  // the last row of a batch scrolls
  lvLogwindow->setUpdatesEnabled(true);
  // The new row is the last: the grid's pending layout is done first, so the scroll
  // range counts it and the row shows whole, not only its top.
  lvLogwindow->scrollToBottom();
  // Its first cell shows too, whatever sideways scroll came before: the time
  // column is the first, so the grid scrolls back to its left edge.
  QScrollBar* sideways = lvLogwindow->horizontalScrollBar();
  sideways->setValue(sideways->minimum());
}

void LogWindow::RemoveOldestRow() {
  if (lvLogwindow->rowCount() > 0) lvLogwindow->removeRow(0);
}

void LogWindow::ClearRows() { lvLogwindow->setRowCount(0); }

int LogWindow::rowCount() const { return lvLogwindow->rowCount(); }

void LogWindow::FillLogWindow() {
  QWidget* main = window();
  const bool wasEnabled = main->isEnabled();
  main->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ClearRows();
  lvLogwindow->setUpdatesEnabled(false);

  // A selection beyond the records (a stale selector) shows the total log.
  if (d_.view.SelectedLog < 0 || d_.view.SelectedLog > d_.jobs.RoziRorunerCount ||
      d_.view.SelectedLog > d_.jobs.RoziRoruners.size())
    d_.view.SelectedLog = 0;
  // Index 0 is the total log; index k names RoziRoruner k-1 and reads LogBuffers[k].
  const QList<clsLogging>* buffer = &d_.log.TotalLog;
  if (d_.view.SelectedLog != 0) {
    fraMain->setCaption(QLatin1Char('[') + d_.jobs.RoziRoruners[d_.view.SelectedLog - 1].Name +
                        QLatin1Char(']'));
    // Buffers are created on demand so that the selected index exists: SelectedLog 3 with two
    // buffers resizes the list to four, and the new buffers are empty.
    if (d_.log.LogBuffers.size() < d_.view.SelectedLog + 1)
      d_.log.LogBuffers.resize(d_.view.SelectedLog + 1);
    buffer = &d_.log.LogBuffers[d_.view.SelectedLog];
  } else {
    fraMain->setCaption(QStringLiteral("[Total Log]"));
  }
  // LogWindowNextRow is the 1-based number of the next row. When it reaches BufferSize+1, the
  // oldest row goes and the counter drops back to BufferSize. With BufferSize 2 and three entries,
  // the counter runs 2 and 3, then the third entry removes a row first, so two rows remain.
  d_.view.LogWindowNextRow = 1;
  const qsizetype count = buffer->size();
  for (qsizetype i = 0; i < count; ++i) {
    if (d_.view.LogWindowNextRow >= d_.settings.BufferSize + 1) {
      RemoveOldestRow();
      d_.view.LogWindowNextRow = d_.settings.BufferSize;
    }
    const clsLogging& e = (*buffer)[i];
    // Drawing is held for every entry but the last, so only the final row scrolls the grid and
    // resets the sideways scroll.
    AddLogWindowLine(e.Timestamp, e.message, e.mType.toInt(), i + 1 < count);
    ++d_.view.LogWindowNextRow;
  }

  lvLogwindow->setUpdatesEnabled(true);
  // The main window gets back its earlier enabled state rather than being forced on, so a window
  // disabled by someone else stays disabled.
  main->setEnabled(wasEnabled);
  QApplication::restoreOverrideCursor();
}

void LogWindow::RefillSelector(const QStringList& entries) {
  cmbSelectLog->clear();
  cmbSelectLog->addItems(entries);
  // An empty list leaves the selector empty, and the grid keeps its old rows.
  if (cmbSelectLog->count() > 0) {
    cmbSelectLog->setCurrentIndex(0);
    selectLog(0);
  }
}

void LogWindow::selectLog(int index) {
  // -1 means no item is selected, so nothing is stored and the grid is not refilled.
  if (index == -1) return;
  d_.view.SelectedLog = index;
  FillLogWindow();
}

void LogWindow::PrepareLogMenu() {
  const int k = cmbSelectLog->currentIndex();
  // Item k stands for RoziRoruner k-1, so it must lie within both the count and the list, and its
  // Enabled must be exactly 1; "All" (0) leaves both items disabled.
  const bool enable = k > 0 && k <= d_.jobs.RoziRorunerCount && k <= d_.jobs.RoziRoruners.size() &&
                      d_.jobs.RoziRoruners[k - 1].Enabled == 1;
  mnuBRshow->setEnabled(enable);
  mnuStartNow->setEnabled(enable);
}

void LogWindow::StartSelectedNow() {
  const int k = cmbSelectLog->currentIndex();
  // "All" and any index beyond the RoziRoruners do nothing.
  if (k < 1 || k > d_.jobs.RoziRorunerCount || k > d_.jobs.RoziRoruners.size()) return;
  // Only the due time changes: it is stored as text in kDueTimeFormat, one second after the
  // current time.
  d_.jobs.RoziRoruners[k - 1].NextRun =
      FormatDate(QDateTime::currentDateTime().addSecs(1), kDueTimeFormat);
}

}  // namespace mvnz::mvnd
