/*
 * Reads the stored text of built-in command parameters: option flags, the resume tick and a
 * reschedule request.
 */
#include "library/builtinreading.h"

#include <QStringList>

namespace mvnz::builtins {

bool IsTrue(const QString& option) { return option == QLatin1String("True"); }

bool Resumes(const QString& resume) { return resume == QLatin1String("1"); }

ReschedulePieces SplitReschedule(const QString& request) {
  const QStringList pieces = request.split(QLatin1Char(','));
  // With no comma, e.g. "M", the whole request is the first piece and no value follows.
  if (pieces.size() < 2) return {request, std::nullopt};
  return {pieces[0], pieces[1]};
}

}  // namespace mvnz::builtins
