// The built-in commands' dialogs offscreen: what Reschedule shows for each stored
// value and what OK writes back, LoadConfig's chooser, Enter and drops, and the
// texts a comment refuses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>

#include "manager/ui/commanddialogs.h"
#include "manager/ui/erroractiondialog.h"
#include "platform/prompts.h"
#include "testenv.h"

using namespace mvnz;
using namespace mvnz::manager;
using namespace mvnz::manager::ui;

namespace {

jobfile::CommandEntry command(const QString& name, const QString& data1) {
  jobfile::CommandEntry c;
  c.Name = name;
  c.Data[1] = data1;
  // Parameters 2 and up start as "stale", so expectRestEmpty shows that OK clears them rather than
  // carrying them over.
  for (int k = 2; k <= jobfile::kParameterCount; ++k) c.Data[k] = "stale";
  return c;
}

// Buttons are found by object name, such as "cmdSave" and "cmdCancel".
void click(QDialog& d, const char* name) { d.findChild<QPushButton*>(name)->click(); }

// Enter in box of its dialog, shown as the user meets it (a hidden dialog's default
// button takes no Enter).
void pressEnter(QLineEdit* box) {
  box->window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box->window()));
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // sendEvent delivers the Return synchronously, so callers read the dialog's result right after
  // this returns.
  QApplication::sendEvent(box, &press);
}

void expectRestEmpty(const Parameters& p) {
  // Starts at 2 because each caller checks parameter 1 itself.
  for (int k = 2; k <= jobfile::kParameterCount; ++k) EXPECT_EQ(p[k], "") << k;
}

}  // namespace

TEST(RescheduleDialog, ShowsEachStoredValueAsTheDaemonReadsItAndOkAloneKeepsIt) {
  // The letter before the first comma picks the option, case-sensitively and only as a single
  // letter. The second comma piece is the value: "H,1,5" shows "1". A bare "S" still picks its
  // option but shows no value.
  const struct {
    const char* stored;
    const char* option;  // the option checked on opening; nullptr: none
    const char* value;   // the value box on opening
  } cases[] = {
      {"H,2", "optAddHours", "2"},
      {"T,06:30", "optTomorrow", "06:30"},
      {"S,24-12-2026 18:00", "optDateTime", "24-12-2026 18:00"},
      {"H,1,5", "optAddHours", "1"},  // the second piece, as the daemon reads it
      {"S,a,b,c", "optDateTime", "a"},
      // A letter the daemon knows no kind of (they are case-sensitive) shows none.
      {"h,2", nullptr, "2"},
      {"X,9", nullptr, "9"},
      {"HH,3", nullptr, "3"},
      {",4", nullptr, "4"},
      // Without a comma the request is all letter, with no value (the daemon does not
      // apply it): the letter's option, if any, and an empty value.
      {"S", "optDateTime", ""},
      {"M5", nullptr, ""},
      {"5", nullptr, ""},
      {"", "optInterval", ""},  // a new command: as designed
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.stored);
    RescheduleDialog d(command("Reschedule", k.stored));
    // All eight options are checked, so exactly the expected one, or none when the case has
    // nullptr, may be set.
    for (const char* o : {"optInterval", "optAddMinutes", "optAddHours", "optAddDays", "optWeek", "optMonth",
                          "optTomorrow", "optDateTime"})
      EXPECT_EQ(d.findChild<QRadioButton*>(o)->isChecked(), k.option && QLatin1String(o) == k.option) << o;
    EXPECT_EQ(d.valueBox()->text(), k.value);
    click(d, "cmdSave");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Saving untouched writes the stored text back verbatim, even for "h,2" or "M5", which the
    // dialog could not show as an option.
    EXPECT_EQ(d.parameters()[1], k.stored);
    expectRestEmpty(d.parameters());
  }
}

// What the user changes is written as letter, comma and value; a part left as shown
// keeps its stored text.
TEST(RescheduleDialog, ChangesAreWrittenAsLetterCommaValue) {
  // Once something changes, the saved text is rebuilt from the letter and the value. "h,2" with 3
  // typed keeps its lowercase letter and becomes "h,3". An empty store with 5 typed becomes "I,5",
  // because Interval is the option a new command opens with. "H,1,5" with 7 typed loses its third
  // piece and becomes "H,7".
  const struct {
    const char* stored;
    const char* option;  // clicked; nullptr: none
    const char* value;   // typed over the box; nullptr: left
    const char* saved;
  } cases[] = {
      {"h,2", nullptr, "3", "h,3"},        {"h,2", "optAddHours", nullptr, "H,2"},
      {"", nullptr, "5", "I,5"},            {"H,1,5", nullptr, "7", "H,7"},
      {"H,<LC1>", "optAddMinutes", nullptr, "M,<LC1>"}, {"X,9", "optInterval", "", "I,"},
      {"S", nullptr, "24-Dec-2026 18:00", "S,24-Dec-2026 18:00"}, {"M5", "optAddMinutes", "5", "M,5"},
      {"5", "optInterval", nullptr, "I,"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.stored);
    RescheduleDialog d(command("Reschedule", k.stored));
    if (k.option) d.findChild<QRadioButton*>(k.option)->click();
    // selectAll before typing replaces the shown text. For an empty value no keys are typed, so
    // Delete removes the selection instead.
    if (k.value) {
      d.valueBox()->selectAll();
      QTest::keyClicks(d.valueBox(), k.value);
      if (!*k.value) QTest::keyClick(d.valueBox(), Qt::Key_Delete);
    }
    click(d, "cmdSave");
    EXPECT_EQ(d.parameters()[1], k.saved);
    expectRestEmpty(d.parameters());
  }
}

TEST(RescheduleDialog, EveryOptionWritesItsLetterAndCancelRejects) {
  const struct {
    const char* option;
    const char* value;
    // Letters per option: Interval I, AddMinutes M, AddHours H, AddDays D, Week W, Month N,
    // Tomorrow T, DateTime S. The value is written as typed, placeholders such as "<GC1>"
    // included.
    const char* saved;
  } cases[] = {
      {"optInterval", "30", "I,30"},  {"optAddMinutes", "5", "M,5"},
      {"optAddHours", "2", "H,2"},    {"optAddDays", "1", "D,1"},
      {"optWeek", "3", "W,3"},        {"optMonth", "<GC1>", "N,<GC1>"},
      {"optTomorrow", "06:30", "T,06:30"}, {"optDateTime", "", "S,"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.option);
    RescheduleDialog d(command("Reschedule", "I,10"));
    d.findChild<QRadioButton*>(k.option)->setChecked(true);
    d.valueBox()->setText(k.value);
    click(d, "cmdSave");
    EXPECT_EQ(d.parameters()[1], k.saved);
  }
  // Cancel rejects the dialog.
  RescheduleDialog d(command("Reschedule", "I,10"));
  click(d, "cmdCancel");
  EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST(LoadConfigDialog, ShowsThePathAndSavesItAsTypedWithEnter) {
  LoadConfigDialog d(command("LoadConfig", "/etc/a.ini"), {});
  EXPECT_EQ(d.windowTitle(), "Edit Command: Load Config");
  EXPECT_EQ(d.pathBox()->text(), "/etc/a.ini");
  // The surrounding blanks are deliberate: the path must be saved exactly as typed, untrimmed.
  d.pathBox()->setText(" <GC1>/b.ini ");
  pressEnter(d.pathBox());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.pathBox()->text(), " <GC1>/b.ini ");  // no line break inserted
  EXPECT_EQ(d.parameters()[1], " <GC1>/b.ini ");
  expectRestEmpty(d.parameters());
}

TEST(LoadConfigDialog, ChooserResultReplacesThePathAndACancelledOneKeepsIt) {
  // The chooser returns an empty string when cancelled, and the shown path is then kept. Any other
  // result replaces it.
  for (const QString& chosen : {QString(), QStringLiteral("/srv/chosen.ini")}) {
    LoadConfigDialog d(command("LoadConfig", "/etc/a.ini"), [chosen] { return chosen; });
    click(d, "cmdLoadConfig");
    EXPECT_EQ(d.pathBox()->text(), chosen.isEmpty() ? "/etc/a.ini" : chosen);
  }
}

TEST(LoadConfigDialog, TakesTheFirstDroppedFileRefusesFoldersAndKeepsTheCurrentFolder) {
  const QString dir = test::makeDir("drops");
  const QString folder = test::makeDir("drops/folder");
  QStringList files;
  for (const char* n : {"one.ini", "two.ini", "three.ini"}) {
    files << dir + "/" + n;
    QFile f(files.back());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const QString cwd = QDir::currentPath();
  LoadConfigDialog d(command("LoadConfig", "/etc/a.ini"), {});
  const auto mime = [](const QStringList& paths) {
    auto* m = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    m->setUrls(urls);
    return m;
  };
  const struct {
    QMimeData* data;
    Qt::DropActions offered;
    bool accepted;
  } drags[] = {
      {mime({folder, files[0]}), Qt::CopyAction, false},
      {mime(files), Qt::MoveAction, false},
      {mime(files), Qt::CopyAction | Qt::MoveAction, true},
      {[] { auto* m = new QMimeData; m->setText("/etc/x.ini"); return m; }(), Qt::CopyAction, false},
  };
  for (const auto& k : drags) {
    QDragEnterEvent enter(QPoint(2, 2), k.offered, k.data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(d.pathBox(), &enter);
    // The URL count in the message tells the drag cases apart.
    EXPECT_EQ(enter.isAccepted(), k.accepted) << k.data->urls().size();
  }
  EXPECT_EQ(QDir::currentPath(), cwd);
  // A drop of the three files fills the box with the first of them.
  QDropEvent drop(QPointF(2, 2), Qt::CopyAction, drags[2].data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(d.pathBox(), &drop);
  EXPECT_EQ(d.pathBox()->text(), files[0]);
  // The events do not take ownership of their mime data, so the test deletes each one itself.
  for (const auto& k : drags) delete k.data;
}

TEST(CommentDialog, RefusesLineBreaksAndTheFieldSeparator) {
  const struct {
    const char* text;
    bool refused;
  } cases[] = {{"Comment", false}, {"", false},          {"a ]~ [ b", false}, {"a\nb", true},
               {"a\rb", true},     {"x]~[y", true},      {"]~[", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    auto boxes = std::make_shared<prompts::Recorder>();
    // The recorder captures message boxes instead of showing them, and it is removed again at the
    // end of each case.
    prompts::install(boxes);
    CommentDialog d(command("Comment", "Comment"));
    EXPECT_EQ(d.textBox()->text(), "Comment");
    d.textBox()->setText(k.text);
    d.save();
    EXPECT_EQ(d.result(), k.refused ? QDialog::Rejected : QDialog::Accepted);
    // A refusal brings exactly one box, and an accepted text brings none.
    EXPECT_EQ(boxes->entries.size(), k.refused ? 1 : 0);
    if (!k.refused) {
      EXPECT_EQ(d.parameters()[1], k.text);  // an empty comment stays empty
      expectRestEmpty(d.parameters());
    }
    prompts::install(nullptr);
  }
}

// A box whose text becomes a parameter refuses what the file cannot carry, as the
// comment does: Ok (or Enter) brings one box, titled like the dialog, that names the
// field; the dialog stays open.
TEST(CommandDialogs, ParameterBoxesRefuseTheFieldSeparator) {
  jobfile::CommandEntry move = command("ErrorAction", "False");
  move.Data[4] = "True";
  RescheduleDialog reschedule(command("Reschedule", "H,2"));
  LoadConfigDialog loadConfig(command("LoadConfig", "/etc/a.ini"), [] { return QString(); });
  ErrorActionDialog errorAction(move, {});
  CommentDialog comment(command("Comment", "note"));
  // LoadConfig appears twice, so both its Save button and Enter in its path box are shown to
  // refuse.
  const struct {
    QDialog* dialog;
    QLineEdit* box;
    std::function<void()> save;
    const char* field;
  } cases[] = {
      {&reschedule, reschedule.valueBox(), [&] { click(reschedule, "cmdSave"); }, "The value"},
      {&loadConfig, loadConfig.pathBox(), [&] { click(loadConfig, "cmdSave"); }, "The configuration file"},
      {&loadConfig, loadConfig.pathBox(), [&] { pressEnter(loadConfig.pathBox()); }, "The configuration file"},
      {&errorAction, errorAction.folderBox(), [&] { errorAction.save(); }, "The directory"},
      {&comment, comment.textBox(), [&] { pressEnter(comment.textBox()); }, "A comment"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.dialog->windowTitle().toStdString());
    auto boxes = std::make_shared<prompts::Recorder>();
    prompts::install(boxes);
    // Every box gets the same text containing "]~[".
    k.box->setText("/srv/a]~[b");
    k.save();
    // The dialog stays open, so its result is not Accepted.
    EXPECT_NE(k.dialog->result(), QDialog::Accepted);
    ASSERT_EQ(boxes->entries.size(), 1);
    EXPECT_EQ(boxes->entries[0].text, QString(k.field) + " cannot hold \"]~[\".");
    EXPECT_EQ(boxes->entries[0].title, k.dialog->windowTitle());
    prompts::install(nullptr);
  }
}

TEST(CommentDialog, EnterSavesAndCancelRejects) {
  CommentDialog ok(command("Comment", "note"));
  // Enter in the comment box accepts the dialog like Save.
  pressEnter(ok.textBox());
  EXPECT_EQ(ok.result(), QDialog::Accepted);
  CommentDialog cancel(command("Comment", "note"));
  click(cancel, "cmdCancel");
  EXPECT_EQ(cancel.result(), QDialog::Rejected);
}
