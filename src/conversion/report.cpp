#include "report.h"

namespace orvenna {

std::string FormatFailure(const Failure& failure) {
  std::string text = failure.what + ": " + failure.path;
  if (!failure.reason.empty()) text += ": " + failure.reason;
  return text;
}

}  // namespace orvenna
