#include "src_folder.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "names.h"
#include "page_checks.h"
#include "src_layout.h"

namespace orvenna {

// Files are ordered by a hash of their output name, so that equal names meet
// without keeping every name.
std::vector<std::uint32_t> OnePerOutput(const FolderIndex& index,
                                        std::vector<std::uint32_t> positions,
                                        std::string (*outputName)(const FolderEntry&),
                                        std::string_view folder, Run& run) {
  struct File {
    std::uint64_t hash;
    std::uint32_t position;
  };
  std::vector<File> files;
  files.reserve(positions.size());
  for (const std::uint32_t position : positions) {
    files.push_back({NameHash(outputName(index[position])), position});
  }
  const auto nameOf = [&](const File& file) { return outputName(index[file.position]); };
  std::sort(files.begin(), files.end(), [&](const File& a, const File& b) {
    if (a.hash != b.hash || a.position == b.position) return a.hash < b.hash;
    const int order = nameOf(a).compare(nameOf(b));
    return order != 0 ? order < 0 : a.position < b.position;
  });
  positions.clear();
  for (size_t i = 0; i < files.size(); ++i) {
    const File& file = files[i];
    if (i + 1 < files.size() && files[i + 1].hash == file.hash &&
        nameOf(files[i + 1]) == nameOf(file)) {
      run.warn(ShownName(JoinPath(folder, index[file.position].name)) + " and " +
               ShownName(JoinPath(folder, index[files[i + 1].position].name)) + " both give " +
               ShownName(nameOf(file)) + "; the later one is used");
      continue;
    }
    positions.push_back(file.position);
  }
  std::sort(positions.begin(), positions.end());
  // Output names that differ only in Unicode normalisation are two files
  // that look like one wherever they are shown: both are written, and the
  // later is named.
  const auto output = [&](size_t i) { return outputName(index[positions[i]]); };
  for (const auto& [earlier, later] : NormalisationTwins(positions.size(), output)) {
    run.warn("output name differs only in Unicode normalisation from another (" +
             ShownName(output(earlier)) + ", from " + ShownName(index[positions[earlier]].name) +
             "): " + ShownName(JoinPath(folder, index[positions[later]].name)));
  }
  return positions;
}

namespace {

// How every SRC file starts: the general section's head.
std::string SrcFileHead() {
  std::string head;
  for (const std::string_view line : {kBanner, kSections[0].title, kBanner, kSpacer}) {
    head.append(line).append(kLineEnd);
  }
  return head;
}

// True when the file at `path` starts as every SRC file that the converter
// writes does; false also when it cannot be read. Sets `readOnly` to whether
// the file may not be written.
bool IsGeneratedSrcFile(Env& env, const std::string& path, bool& readOnly) {
  const std::string head = SrcFileHead();
  std::unique_ptr<ReadableFile> file;
  if (env.OpenReadable(path, file) || file->size() < head.size()) return false;
  readOnly = file->readOnly();
  std::string start(head.size(), '\0');
  size_t got = 0;
  return !file->ReadAt(0, start, got) && got == head.size() && start == head;
}

}  // namespace

void LookForLeftovers(std::string_view srcFolder, const FolderIndex& srcIndex,
                      std::vector<std::uint64_t> unitHashes, bool mayRemove, Run& run) {
  std::sort(unitHashes.begin(), unitHashes.end());
  for (size_t i = 0; i < srcIndex.size(); ++i) {
    const FolderEntry entry = srcIndex[i];
    // Hidden files are left alone: a temporary one, or one hidden on purpose.
    if (!entry.isFile() || entry.hidden || !entry.upper.ends_with(kSrcEnding)) continue;
    if (std::binary_search(unitHashes.begin(), unitHashes.end(), NameHash(entry.upper))) continue;
    std::string path = JoinPath(srcFolder, entry.name);
    bool readOnly = false;
    if (!IsGeneratedSrcFile(run.env, path, readOnly)) continue;  // written by hand: not ours
    if (mayRemove) {
      if (run.options.prune) {
        // A file the user protected is kept, as it is from being replaced.
        if (readOnly) {
          run.fail(Failure{ErrorCode::kAccessDenied, "cannot remove SRC file", std::move(path),
                           "the SRC file is read-only"});
          continue;
        }
        // Another run pruning the same folder may have removed it first:
        // it is gone either way.
        if (Failure failure = run.env.Remove(path);
            failure.code != ErrorCode::kNotFound && failure) {
          run.fail(std::move(failure).as("cannot remove SRC file"));
        } else {
          run.add(FileResult{std::move(path), {}, Outcome::kRemoved});
        }
        continue;
      }
    }
    run.warn("no unit for generated SRC file: " + ShownName(path));
  }
}

}  // namespace orvenna
