#include "convert.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "folder_index.h"
#include "line_stream.h"
#include "names.h"
#include "output_file.h"
#include "src_layout.h"

namespace orvenna {
namespace {

// A report in the making: file results go to the caller's function where
// there is one, else into the report.
struct Run {
  Report report;
  const FileFn& onFile;
  Env& env;
  IoBuffers buffers{};

  void add(FileResult&& file) {
    if (onFile) {
      onFile(file);
    } else {
      report.files.push_back(std::move(file));
    }
  }
};

template <class Out>
void WriteLine(Out& out, std::string_view line) {
  out.write(line);
  out.write(kLineEnd);
}

template <class Out>
void WriteLines(Out& out, std::span<const std::string_view> lines) {
  for (std::string_view line : lines) WriteLine(out, line);
}

// Banner, title, banner and spacer: how every section opens.
template <class Out>
void WriteSectionHead(Out& out, const Section& section) {
  WriteLine(out, kBanner);
  WriteLine(out, section.title);
  WriteLine(out, kBanner);
  WriteLine(out, kSpacer);
}

// The SRC file's name: the main page's upper-case name, "_MAIN.HTM" by ".SRC".
std::string SrcName(const FolderEntry& mainPage) {
  return ReplaceAll(mainPage.upper, kSections[0].pageEnding, kSrcEnding);
}

template <class Out>
Failure WritePage(Out& out, const std::string& path, Run& run) {
  PageLineWriter<Out> lines(out);
  return ReadLines(run.env, path, "page", lines, {run.buffers.read.get(), kIoBufferSize});
}

// The failure of a companion page that the listing shows but that is no
// ordinary file, or nothing where it can be read after all.
Failure CompanionFailure(Env& env, const FolderEntry& page, const std::string& path) {
  if (page.kind == EntryKind::kBrokenLink) {
    return Failure{ErrorCode::kNotFound, "cannot open page", path, "broken link"};
  }
  std::unique_ptr<ReadableFile> file;
  Failure failure = env.OpenReadable(path, file);
  if (!failure) failure = Failure{ErrorCode::kNotFile, {}, path, "not an ordinary file"};
  return std::move(failure).as("cannot open page");
}

// Puts the output in place (write) or tells how it compares (check).
Failure Finish(ReplacedFile& out, Outcome& outcome) {
  return out.commit(outcome);
}
Failure Finish(CheckedFile& out, Outcome& outcome) {
  return out.finish(outcome);
}

// Writes one unit's SRC file from its main page and the companions found in
// `index`, through an output of type `Out` (ReplacedFile or CheckedFile).
template <class Out>
void ConvertUnit(std::string_view docFolder, std::string_view srcFolder, const FolderIndex& index,
                 const FolderEntry& mainPage, Run& run) {
  Report& report = run.report;
  Out out(run.env, JoinPath(srcFolder, SrcName(mainPage)), "SRC file", run.buffers);
  if (Failure failure = out.open()) {
    report.failures.push_back(std::move(failure));
    return;
  }
  FileResult result{out.path(), {}, Outcome::kWritten};

  WriteSectionHead(out, kSections[0]);
  if (Failure failure = WritePage(out, JoinPath(docFolder, mainPage.name), run)) {
    report.failures.push_back(std::move(failure));
    return;
  }
  WriteLine(out, kSpacer);
  result.sections.push_back(kSections[0].name);

  std::string pageName(mainPage.upper);
  for (size_t i = 1; i < kSections.size(); ++i) {
    const Section& section = kSections[i];
    pageName = ReplaceAll(pageName, kSections[i - 1].pageEnding, section.pageEnding);
    const std::optional<FolderEntry> page = index.Find(pageName);
    if (!page) continue;
    std::string path = JoinPath(docFolder, page->name);
    if (!page->isFile()) {
      report.failures.push_back(CompanionFailure(run.env, *page, path));
      continue;
    }
    const auto start = out.mark();
    WriteSectionHead(out, section);
    WriteLines(out, section.opening);
    WriteLine(out, kSpacer);
    if (Failure failure = WritePage(out, path, run)) {
      // The section is left out whole; a page gone since the listing is
      // simply missing.
      out.rollback(start);
      if (failure.code != ErrorCode::kNotFound) report.failures.push_back(std::move(failure));
      continue;
    }
    WriteLine(out, kSpacer);
    WriteLines(out, section.closing);
    WriteLine(out, kSpacer);
    result.sections.push_back(section.name);
  }

  if (Failure failure = Finish(out, result.outcome)) {
    report.failures.push_back(std::move(failure));
    return;
  }
  run.add(std::move(result));
}

// The files at `positions` (in byte order) less those whose output name,
// made by `outputName`, a later one gives as well: one file per output, the
// later in the listing winning, with a warning for each one left out. Files
// are ordered by a hash of their output name, so that equal names meet
// without keeping every name.
std::vector<std::uint32_t> OnePerOutput(const FolderIndex& index,
                                        std::vector<std::uint32_t> positions,
                                        std::string (*outputName)(const FolderEntry&),
                                        std::string_view folder, Report& report) {
  struct File {
    std::size_t hash;
    std::uint32_t position;
  };
  std::vector<File> files;
  files.reserve(positions.size());
  for (const std::uint32_t position : positions) {
    files.push_back({std::hash<std::string>{}(outputName(index[position])), position});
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
      report.warnings.push_back(JoinPath(folder, index[file.position].name) + " and " +
                                JoinPath(folder, index[files[i + 1].position].name) +
                                " both give " + nameOf(file) + "; the later one is used");
      continue;
    }
    positions.push_back(file.position);
  }
  std::sort(positions.begin(), positions.end());
  return positions;
}

// The page's name made from an SRC file's: "PUMP.SRC" gives "PUMP.HTM".
std::string PageName(const FolderEntry& srcFile) {
  return ReplaceAll(srcFile.upper, kSrcEnding, kHtmEnding);
}

template <class Out>
Report RunToSrc(std::string_view docFolder, std::string_view srcFolder, const FileFn& onFile,
                Env& env) {
  Run run{{}, onFile, env};
  Report& report = run.report;
  if constexpr (std::is_same_v<Out, ReplacedFile>)
    env.RemoveStaleTemporaries(std::string(srcFolder));
  FolderIndex index;
  if (Failure failure = FolderIndex::Read(env, std::string(docFolder), index)) {
    report.failures.push_back(std::move(failure).as("cannot list folder"));
    report.complete = false;
    return std::move(report);
  }

  for (const std::uint32_t mainPage : OnePerOutput(
           index, index.FilesEndingWith(kSections[0].pageEnding), SrcName, docFolder, report)) {
    ConvertUnit<Out>(docFolder, srcFolder, index, index[mainPage], run);
  }
  return std::move(report);
}

}  // namespace

Report ConvertToSrc(std::string_view docFolder, std::string_view srcFolder, const FileFn& onFile,
                    Env& env) {
  return RunToSrc<ReplacedFile>(docFolder, srcFolder, onFile, env);
}

Report CheckSrc(std::string_view docFolder, std::string_view srcFolder, const FileFn& onFile,
                Env& env) {
  return RunToSrc<CheckedFile>(docFolder, srcFolder, onFile, env);
}

Report ConvertToHtm(std::string_view docFolder, const FileFn& onFile, Env& env) {
  Run run{{}, onFile, env};
  Report& report = run.report;
  env.RemoveStaleTemporaries(std::string(docFolder));
  const auto stop = [&report](Failure&& failure) {
    report.failures.push_back(std::move(failure));
    report.complete = false;
    return std::move(report);
  };
  FolderIndex index;
  if (Failure failure = FolderIndex::Read(env, std::string(docFolder), index)) {
    return stop(std::move(failure).as("cannot list folder"));
  }

  for (const std::uint32_t position :
       OnePerOutput(index, index.FilesEndingWith(kSrcEnding), PageName, docFolder, report)) {
    const FolderEntry srcFile = index[position];
    ReplacedFile out(env, JoinPath(docFolder, PageName(srcFile)), "page", run.buffers);
    if (Failure failure = out.open()) return stop(std::move(failure));
    PrefixStripper<ReplacedFile> lines(out);
    if (Failure failure = ReadLines(env, JoinPath(docFolder, srcFile.name), "SRC file", lines,
                                    {run.buffers.read.get(), kIoBufferSize})) {
      return stop(std::move(failure));
    }
    FileResult result{out.path(), {}, Outcome::kWritten};
    if (Failure failure = out.commit(result.outcome)) return stop(std::move(failure));
    run.add(std::move(result));
  }
  return std::move(report);
}

}  // namespace orvenna
