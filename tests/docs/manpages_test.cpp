// The manual pages render as written: a macro that alternates fonts (.BR, .IR ...) joins
// its arguments without a blank, so two words given as two arguments run together
// ("and a" becomes "anda"); and man finds nothing to warn about.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

QStringList ManualPages() {
  QStringList pages;
  for (const char* folder : {"daemon", "manager", "install"}) {
    QDirIterator it(QStringLiteral(MVNZ_SOURCE_DIR "/") + QLatin1String(folder),
                    {"*.1", "*.8"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) pages << it.next();
  }
  pages.sort();
  return pages;
}

// The arguments of a request line as roff splits them: at blanks, a quoted one whole.
QStringList Arguments(const QString& line) {
  QStringList args;
  QString current;
  bool quoted = false, inArg = false;
  for (QChar c : line) {
    if (c == QLatin1Char('"')) {
      quoted = !quoted;
      inArg = true;
    } else if (c == QLatin1Char(' ') && !quoted) {
      if (inArg) args << current;
      current.clear();
      inArg = false;
    } else {
      current += c;
      inArg = true;
    }
  }
  if (inArg) args << current;
  return args;
}

// Where two neighbouring arguments of a font-alternating macro are words that would run
// together; "" when none are.
QString GluedWords(const QString& line) {
  static const QRegularExpression macro(QStringLiteral("^\\.(BR|RB|IR|RI|BI|IB) (.*)$"));
  const QRegularExpressionMatch m = macro.match(line);
  if (!m.hasMatch()) return {};
  const QStringList args = Arguments(m.captured(2));
  for (qsizetype i = 0; i + 1 < args.size(); ++i) {
    const QString& a = args[i];
    const QString& b = args[i + 1];
    if (!a.isEmpty() && !b.isEmpty() && a.back().isLetterOrNumber() && b.front().isLetterOrNumber())
      return a + QLatin1Char('|') + b;
  }
  return {};
}

}  // namespace

TEST(ManualPages, AlternatingFontsNeverRunWordsTogether) {
  // The fault itself, and what the pages rightly do.
  EXPECT_EQ(GluedWords(".BR windir ), and a unit that"), "and|a");
  EXPECT_EQ(GluedWords(".BR DISPLAY \", \" WAYLAND_DISPLAY"), "");
  EXPECT_EQ(GluedWords(".BR \"Mervane Zuri Daemon\" ,"), "");
  EXPECT_EQ(GluedWords(".IR /var/lib/lock/mvnd- hash .lock"), "");
  const QStringList pages = ManualPages();
  ASSERT_EQ(pages.size(), 4);
  for (const QString& page : pages) {
    SCOPED_TRACE(page.toStdString());
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int number = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
      ++number;
      EXPECT_EQ(GluedWords(QString::fromUtf8(line)), "") << "line " << number;
    }
  }
}

TEST(ManualPages, ManFindsNothingToWarnAbout) {
  for (const QString& page : ManualPages()) {
    SCOPED_TRACE(page.toStdString());
    QProcess man;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MANWIDTH", "80");
    man.setProcessEnvironment(env);
    man.start("man", {"--warnings", "-l", page});
    ASSERT_TRUE(man.waitForFinished(60000));
    EXPECT_EQ(man.exitCode(), 0);
    EXPECT_FALSE(man.readAllStandardOutput().isEmpty());
    EXPECT_EQ(man.readAllStandardError(), QByteArray());
  }
}
