#include "report.h"

namespace orvenna {

std::string FormatFailure(const Failure& failure) {
  return failure.what + ": " + failure.path + ": " + failure.reason;
}

}  // namespace orvenna
