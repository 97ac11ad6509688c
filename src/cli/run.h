#pragma once
// One run of orvenna-convert once its options are read: the conversion or
// check, what it prints, the stamp, and the exit status.

#include <atomic>

#include "options.h"
#include "printing.h"

namespace orvenna {

// Runs what `options` ask for, printing file lines to `out` and failures and
// warnings to `err`. Stops soon when `interrupted` holds a signal number,
// and then returns 128 plus it. Otherwise returns kExitOk, kExitFailure or
// (for a check that could not run) kExitUsage.
int RunConversion(const Options& options, Output& out, Output& err,
                  const std::atomic<int>& interrupted);

}  // namespace orvenna
