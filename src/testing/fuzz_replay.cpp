// Runs the fuzz target over every file of the folders given, so that a
// corpus can be replayed as an ordinary test without a fuzzing engine. A
// folder that is missing or empty, or a file that cannot be read, fails the
// run: a replay of nothing proves nothing.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    const size_t before = inputs.size();
    for (const auto& entry : fs::directory_iterator(argv[i], error)) inputs.push_back(entry.path());
    if (error || inputs.size() == before) {
      std::fprintf(stderr, "fuzz_replay: no inputs in %s%s%s\n", argv[i], error ? ": " : "",
                   error ? error.message().c_str() : "");
      return 1;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: fuzz_replay CORPUS_FOLDER...\n");
    return 1;
  }
  for (const auto& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "fuzz_replay: cannot read %s\n", path.string().c_str());
      return 1;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  // A failing input aborts the run before this line.
  std::printf("%zu passed, 0 failed\n", inputs.size());
  return 0;
}
