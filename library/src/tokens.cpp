/*
 * Describes the fixed tokens and the four numbered token families, and turns token names into
 * their bracketed texts and back. kFixed and kFamilies are indexed directly by the Token and
 * Family enum values, so Info and Text depend on the row order. FindFixed and MatchFamily resolve
 * a name that the caller has already upper-cased. ConstantCaption builds a display line for a
 * constant's value, and HoldsToken tells whether a text contains anything the expansion would read
 * as a token.
 */
#include "library/tokens.h"

namespace mvnz::tokens {
namespace {

using T = Token;

// Each row gives the upper-case name, the bracketed text, one flag, a description, an example
// value and a caution. Info(Token) indexes this array by the enum value, so the rows must stay in
// Token's declared order.
constexpr TokenInfo kFixed[] = {
    {T::ScanPathFileName, "SCANPATHFILENAME", "<ScanPathFileName>", true,
     "the file, full path and name", "/srv/in/2026/orders.csv", ""},
    {T::ScanPath, "SCANPATH", "<ScanPath>", true, "the folder holding the file", "/srv/in/2026",
     ""},
    {T::FileName, "FILENAME", "<FileName>", true, "the file name", "orders.csv", ""},
    {T::FileNameExt, "FILENAMEEXT", "<FileNameExt>", true, "the extension, without the dot", "csv",
     ""},
    {T::FileNameNoExt, "FILENAMENOEXT", "<FileNameNoExt>", true,
     "the file name without its extension", "orders", ""},
    {T::FileOwner, "FILEOWNER", "<FileOwner>", true,
     "the account owning the file, \"{unknown}\" when it cannot be told", "alice", ""},
    {T::SubDir, "SUBDIR", "<SubDir>", true,
     "the file's folder relative to the scan folder, \".\" at its top", "2026", ""},
    {T::ScanDir, "SCANDIR", "<ScanDir>", true, "the scan folder, its tokens expanded", "/srv/in",
     ""},
    {T::FileSize, "FILESIZE", "<FileSize>", true, "the file size in bytes", "1234", ""},
    {T::FileTimeStamp, "FILETIMESTAMP", "<FileTimeStamp>", true,
     "the file's last modification, in the system's short date and hh:nn:ss", "01/08/2026 09:05:42",
     ""},
    {T::TotalFileNumber, "TOTALFILENUMBER", "<TotalFileNumber>", true,
     "the number of files found in this pass", "3", ""},
    {T::CurrentFileNumber, "CURRENTFILENUMBER", "<CurrentFileNumber>", true,
     "the position of the file at hand in this pass, from 1", "2", ""},
    {T::Time, "HH:MM:SS", "<hh:mm:ss>", false, "the time, 24-hour", "10:07:33", ""},
    {T::HourMinute, "HH:MM", "<hh:mm>", false, "hours and minutes", "10:07", ""},
    {T::Hour, "HH", "<hh>", false, "the hour, two digits", "10", ""},
    {T::Minute, "MM", "<mm>", false, "the minutes, two digits", "07",
     "<MM> is the MINUTES, not the month; the month is <DATE_MM>"},
    {T::Second, "SS", "<ss>", false, "the seconds, two digits", "33", ""},
    {T::DayMonthNameYear, "DD-MMM-YYYY", "<dd-mmm-yyyy>", false,
     "today, English month abbreviation", "09-Aug-2026", ""},
    {T::DayMonthYear, "DD-MM-YYYY", "<dd-mm-yyyy>", false, "today, numeric", "09-08-2026", ""},
    {T::Day, "DD", "<dd>", false, "the day of the month, two digits", "09", ""},
    {T::MonthName, "MMM", "<mmm>", false, "the English month abbreviation", "Aug", ""},
    {T::Month, "DATE_MM", "<date_mm>", false, "the month number, two digits", "08",
     "<DATE_MM> is the MONTH; <MM> gives the minutes"},
    {T::Year, "YYYY", "<yyyy>", false, "the year, four digits", "2026", ""},
    {T::Year2, "YY", "<yy>", false, "the year, two digits", "26", ""},
    {T::WeekNumber, "WEEKNUM", "<weeknum>", false,
     "the week number of today (weeks begin on Monday)", "32", ""},
    {T::DayOfWeek, "DAYOFWEEK", "<dayofweek>", false, "the day of the week, 1 Monday to 7 Sunday",
     "7", ""},
    {T::RoziRorunerName, "ROZIRORUNERNAME", "<RoziRorunerName>", false,
     "the RoziRoruner's name (its section name)", "Inbox", ""},
    {T::RoziRorunerDescription, "ROZIRORUNERDESCRIPTION", "<RoziRorunerDescription>", false,
     "the RoziRoruner's description", "Incoming orders", ""},
};

// Info(Family) indexes this array by the enum value, so the rows must follow Family's order.
// MatchFamily takes the number after the first two characters, so each prefix must be exactly two
// letters.
constexpr FamilyInfo kFamilies[] = {
    {Family::LocalConstant, "LC", "local constant n of the RoziRoruner (its Constant= lines)",
     "with the third Constant= line reading /srv/archive, <LC3> gives /srv/archive"},
    {Family::GlobalConstant, "GC", "global constant n (the GlobalConstant= lines)",
     "with the first GlobalConstant= line reading ops@example.org, <GC1> gives "
     "ops@example.org"},
    {Family::LocalVariable, "LV",
     "local variable n of the RoziRoruner, set by plug-ins (AssignValue); <LV1> to <LV11> "
     "take InitialLocalsValue each time processing starts, <LV12> to <LV15> start empty",
     "after AssignValue stored 42 in local variable 2, <LV2> gives 42"},
    {Family::GlobalVariable, "GV",
     "global variable n, shared by all RoziRoruners, set by plug-ins; starts as "
     "InitialGlobalsValue",
     "after AssignValue stored ready in global variable 1, <GV1> gives ready"},
};

}  // namespace

std::span<const TokenInfo> Fixed() { return kFixed; }

const TokenInfo& Info(Token t) { return kFixed[static_cast<int>(t)]; }

// The comparison is exact, so the name must already be upper case: "filename" finds nothing and
// "FILENAME" finds the FileName row.
const TokenInfo* FindFixed(QStringView upperName) {
  for (const TokenInfo& t : kFixed)
    if (upperName == QLatin1StringView(t.name)) return &t;
  return nullptr;
}

QString Text(Token t) { return QLatin1StringView(Info(t).text).toString(); }

std::span<const FamilyInfo> Families() { return kFamilies; }

const FamilyInfo& Info(Family f) { return kFamilies[static_cast<int>(f)]; }

QString Text(Family f, int n) {
  // For example, LocalConstant with n 3 gives "<LC3>".
  return QStringLiteral("<%1%2>").arg(QLatin1StringView(Info(f).prefix)).arg(n);
}

// Builds the token text, a space, then the value made printable.
QString ConstantCaption(Family f, int n, const QString& value) {
  QString caption = Text(f, n) + u' ';
  caption.reserve(caption.size() + value.size() + 4);
  for (const QChar c : value) {
    // A single '&' is doubled so that the caption shows a literal ampersand instead of a Qt
    // mnemonic marker.
    if (c == u'&')
      caption += QStringLiteral("&&");
    else if (c == u'\t')
      caption += QChar(char16_t(0x2192));  // an arrow, as editors show a tab
    else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
      caption += u'^' + QChar(char16_t(c.unicode() ^ 0x40));  // caret notation: "^A", "^?"
    else
      caption += c;
  }
  return caption;
}

std::optional<FamilyMatch> MatchFamily(QStringView upperName) {
  for (const FamilyInfo& f : kFamilies) {
    // The first family whose prefix starts the name wins.
    if (!upperName.startsWith(QLatin1StringView(f.prefix))) continue;
    const QStringView rest = upperName.mid(2);
    // Comparing against QString::number rejects leading zeros and signs, so "LC03" and "LC+3" do
    // not match. "LC3" matches with n 3.
    for (int n = 1; n <= kFamilySize; ++n)
      if (rest == QString::number(n)) return FamilyMatch{f.family, n};
    // The prefix matched but the rest is not a number from 1 to kFamilySize, as in "LCX". The
    // family is still returned, with n 0.
    return FamilyMatch{f.family, 0};
  }
  return std::nullopt;
}

bool HoldsToken(QStringView text) {
  // As the expansion reads a text: a "<" up to the next "<" or ">"; a ">" after a
  // name ends a token.
  for (qsizetype p = text.indexOf(u'<'); p >= 0;) {
    // q scans for the first '<' or '>' after the opening '<'.
    qsizetype q = p + 1;
    while (q < text.size() && text[q] != u'<' && text[q] != u'>') ++q;
    // Nothing after p closes or reopens, so no later token can exist.
    if (q >= text.size()) return false;
    // A '>' immediately after '<' (as in "<>") encloses no name and is not a token.
    if (text[q] == u'>' && q > p + 1) return true;
    // A nested '<' restarts the scan there. In "a<b<c>", the scan moves from position 1 to 3, then
    // finds '>' at 5 and returns true.
    p = text[q] == u'<' ? q : text.indexOf(u'<', q + 1);
  }
  return false;
}

}  // namespace mvnz::tokens
