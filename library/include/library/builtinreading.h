#pragma once
// How the daemon reads the stored parameters of the built-in commands ErrorAction and
// Reschedule (after their tokens are expanded). The manager's dialogs show a stored
// command by the same reading, so that what they show is what runs.
#include <QString>
#include <optional>

#include "library/catalogue.h"

namespace mvnz::builtins {

// What an armed ErrorAction does with the file at hand when a later command fails:
// the first of its options that holds exactly "True", in the daemon's order.
enum class OnError {
  Fork,    // nothing is done to the file (a fork is not acted on)
  Delete,  // the file is deleted
  Move,    // the file is moved into the move folder
  Abort,   // "True" together with resume "0": the abort is logged
  Stop,    // the daemon stops
  None,    // no option: nothing is done to the file
};

bool IsTrue(const QString& option);
// The script goes on after the error action: resume holds exactly "1".
bool Resumes(const QString& resume);

// params: parameters 1..9 at their positions (any array of QString indexed 1..30).
template <class Params>
OnError ReadOnError(const Params& params) {
  using P = catalogue::param::ErrorAction;
  if (IsTrue(params[P::Fork])) return OnError::Fork;
  if (IsTrue(params[P::Delete])) return OnError::Delete;
  if (IsTrue(params[P::Move])) return OnError::Move;
  if (IsTrue(params[P::Abort]) && params[P::Resume] == QLatin1String("0")) return OnError::Abort;
  if (IsTrue(params[P::Stop])) return OnError::Stop;
  return OnError::None;
}

// A Reschedule request in its pieces: the kind letter and the value, the first two of
// its comma-separated pieces (whatever follows a second comma is neither). Without a
// comma the whole request is the letter and there is no value: the daemon does not
// apply such a request.
struct ReschedulePieces {
  QString letter;
  std::optional<QString> value;
};
ReschedulePieces SplitReschedule(const QString& request);

}  // namespace mvnz::builtins
