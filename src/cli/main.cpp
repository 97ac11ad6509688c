// orvenna-convert: the conversions for scripts and build pipelines. Reads
// the options (options.cpp), runs (run.cpp) and prints (printing.cpp).

#include <atomic>
#include <cstdio>

#include "options.h"
#include "printing.h"
#include "program.h"
#include "run.h"

int main(int argc, char** argv) {
  // Before anything is opened: no file may take the place of a closed
  // standard stream and receive what is printed.
  if (!orvenna::OpenStandardStreams()) return orvenna::kExitFailure;
  orvenna::PrepareConsole();
  const std::atomic<int>& interrupted = orvenna::WatchInterrupts();
  orvenna::Options options;
  if (const int status = orvenna::ParseOptions(orvenna::ProgramArguments(argc, argv), options);
      status != orvenna::kParsed) {
    return status;
  }
  orvenna::Output out(stdout);
  orvenna::Output err(stderr);
  return orvenna::RunConversion(options, out, err, interrupted);
}
