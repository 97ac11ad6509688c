#pragma once
// Keeping order in the folders a conversion writes to: one file for each
// output name, and the generated SRC files that no unit gives any more.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_run.h"
#include "folder_index.h"

namespace orvenna {

// The files at `positions` (in byte order) less those whose output name,
// made by `outputName`, a later one gives as well: one file per output, the
// later in the listing winning, with a warning for each one left out and
// for each whose output name looks like another's (NormalisationTwins).
std::vector<std::uint32_t> OnePerOutput(const FolderIndex& index,
                                        std::vector<std::uint32_t> positions,
                                        std::string (*outputName)(const FolderEntry&),
                                        std::string_view folder, Run& run);

// Warns of the generated SRC files in `srcIndex` (those that start as every
// SRC file that the converter writes does) whose name hashes are not in
// `unitHashes`, or, where `mayRemove` and the run prunes, removes them. A
// file written by hand, or hidden, is left alone.
void LookForLeftovers(std::string_view srcFolder, const FolderIndex& srcIndex,
                      std::vector<std::uint64_t> unitHashes, bool mayRemove, Run& run);

}  // namespace orvenna
