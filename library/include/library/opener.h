#pragma once
// Handing a URL (a local file's URL too) to the desktop's opener and waiting, bounded
// and with the events running, for its answer: an opener that cannot open it (no
// handler, a browser that is gone, a BROWSER naming no program) ends at once with a
// status of its own, one that hands it on ends with 0, and one still at work when the
// wait is over has started a browser it stays with.
#include <QString>

namespace mvnz::opener {

// How long the manager's and the daemon's windows wait for the opener's answer.
inline constexpr int kWindowAnswerMs = 3000;

// "" when the opener took url (it ended with status 0, or was still at work after
// limitMs); otherwise why not: the URL refused, the opener missing or not started, or
// ended with a status or by a signal.
QString refusal(const QString& url, int limitMs);

// Opens url in the default web browser: "" when it was handed on; otherwise the
// sentence that names what could not be opened and says why (no browser set up, or
// the opener's refusal).
QString openInBrowser(const QString& url, int limitMs = kWindowAnswerMs);

}  // namespace mvnz::opener
