#include "convert.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files.h"
#include "line_stream.h"
#include "mod_kernel.h"
#include "names.h"

namespace orvenna {
namespace {

using Mode = ReplacedFile::Mode;

// A report in the making: file results go to the caller's function where
// there is one, else into the report.
struct Run {
  Report report;
  const FileFn& onFile;
  IoBuffers buffers{};

  void add(FileResult&& file) {
    if (onFile) {
      onFile(file);
    } else {
      report.files.push_back(std::move(file));
    }
  }
};

void WriteLine(ReplacedFile& out, std::string_view line) {
  out.write(line);
  out.write(kLineEnd);
}

void WriteLines(ReplacedFile& out, std::span<const std::string_view> lines) {
  for (std::string_view line : lines) WriteLine(out, line);
}

// Banner, title, banner and spacer: how every section opens.
void WriteSectionHead(ReplacedFile& out, const Section& section) {
  WriteLine(out, kBanner);
  WriteLine(out, section.title);
  WriteLine(out, kBanner);
  WriteLine(out, kSpacer);
}

// The SRC file's name: the main page's upper-case name, "_MAIN.HTM" by ".SRC".
std::string SrcName(const FolderEntry& mainPage) {
  return ReplaceAll(mainPage.upper, kSections[0].pageEnding, kSrcEnding);
}

std::optional<Failure> WritePage(ReplacedFile& out, const std::string& path, IoBuffers& buffers) {
  PageLineWriter<ReplacedFile> lines(out);
  return ReadLines(path, "page", lines, buffers.read.get());
}

// Writes one unit's SRC file from its main page and the companions found in
// `index`.
void ConvertUnit(std::string_view docFolder, std::string_view srcFolder, const FolderIndex& index,
                 const FolderEntry& mainPage, Mode mode, Run& run) {
  Report& report = run.report;
  ReplacedFile out(std::string(srcFolder), SrcName(mainPage), "SRC file", mode, run.buffers);
  if (auto failure = out.open()) {
    report.failures.push_back(std::move(*failure));
    return;
  }
  FileResult result{out.path(), {}, Outcome::kWritten};

  WriteSectionHead(out, kSections[0]);
  if (auto failure = WritePage(out, JoinPath(docFolder, mainPage.name), run.buffers)) {
    report.failures.push_back(std::move(*failure));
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
    if (!page->regular) {
      report.failures.push_back({"cannot open page", std::move(path), page->reason(), page->error});
      continue;
    }
    const auto start = out.mark();
    WriteSectionHead(out, section);
    WriteLines(out, section.opening);
    WriteLine(out, kSpacer);
    if (auto failure = WritePage(out, path, run.buffers)) {
      // The section is left out whole; a page gone since the listing is
      // simply missing.
      out.rollback(start);
      if (failure->error != ENOENT) report.failures.push_back(std::move(*failure));
      continue;
    }
    WriteLine(out, kSpacer);
    WriteLines(out, section.closing);
    WriteLine(out, kSpacer);
    result.sections.push_back(section.name);
  }

  if (auto failure = out.commit(result.outcome)) {
    report.failures.push_back(std::move(*failure));
    return;
  }
  run.add(std::move(result));
}

Report RunToSrc(std::string_view docFolder, std::string_view srcFolder, Mode mode,
                const FileFn& onFile) {
  Run run{{}, onFile};
  Report& report = run.report;
  if (mode == Mode::kWrite) RemoveStaleTemporaries(srcFolder);
  Failure failure;
  const auto index = FolderIndex::Read(docFolder, failure);
  if (!index) {
    report.failures.push_back(std::move(failure));
    report.complete = false;
    return std::move(report);
  }

  // One SRC file per output name; where two main pages give the same name,
  // the later one in the listing wins. Units are ordered by a hash of their
  // SRC name, so that equal names meet, without keeping every name.
  struct Unit {
    std::size_t hash;
    std::uint32_t mainPage;
  };
  std::vector<Unit> units;
  for (const std::uint32_t mainPage : index->FilesEndingWith(kSections[0].pageEnding)) {
    units.push_back({std::hash<std::string>{}(SrcName((*index)[mainPage])), mainPage});
  }
  const auto srcNameOf = [&index](const Unit& unit) { return SrcName((*index)[unit.mainPage]); };
  std::sort(units.begin(), units.end(), [&](const Unit& a, const Unit& b) {
    if (a.hash != b.hash || a.mainPage == b.mainPage) return a.hash < b.hash;
    const int order = srcNameOf(a).compare(srcNameOf(b));
    return order != 0 ? order < 0 : a.mainPage < b.mainPage;
  });
  constexpr std::uint32_t kDropped = UINT32_MAX;
  for (size_t i = 0; i + 1 < units.size(); ++i) {
    Unit& earlier = units[i];
    const Unit& later = units[i + 1];
    if (earlier.hash != later.hash || srcNameOf(earlier) != srcNameOf(later)) continue;
    report.warnings.push_back(JoinPath(docFolder, (*index)[earlier.mainPage].name) + " and " +
                              JoinPath(docFolder, (*index)[later.mainPage].name) + " both give " +
                              srcNameOf(later) + "; the later one is used");
    earlier.mainPage = kDropped;
  }
  std::erase_if(units, [](const Unit& unit) { return unit.mainPage == kDropped; });
  std::sort(units.begin(), units.end(),
            [](const Unit& a, const Unit& b) { return a.mainPage < b.mainPage; });

  for (const Unit& unit : units) {
    ConvertUnit(docFolder, srcFolder, *index, (*index)[unit.mainPage], mode, run);
  }
  return std::move(report);
}

}  // namespace

Report ConvertToSrc(std::string_view docFolder, std::string_view srcFolder, const FileFn& onFile) {
  return RunToSrc(docFolder, srcFolder, Mode::kWrite, onFile);
}

Report CheckSrc(std::string_view docFolder, std::string_view srcFolder, const FileFn& onFile) {
  return RunToSrc(docFolder, srcFolder, Mode::kCheck, onFile);
}

Report ConvertToHtm(std::string_view docFolder, const FileFn& onFile) {
  Run run{{}, onFile};
  Report& report = run.report;
  RemoveStaleTemporaries(docFolder);
  Failure failure;
  const auto index = FolderIndex::Read(docFolder, failure);
  const auto stop = [&report](Failure&& failure) {
    report.failures.push_back(std::move(failure));
    report.complete = false;
    return std::move(report);
  };
  if (!index) return stop(std::move(failure));

  for (const std::uint32_t position : index->FilesEndingWith(kSrcEnding)) {
    const FolderEntry srcFile = (*index)[position];
    ReplacedFile out(std::string(docFolder), ReplaceAll(srcFile.upper, kSrcEnding, kHtmEnding),
                     "page", Mode::kWrite, run.buffers);
    if (auto failure = out.open()) return stop(std::move(*failure));
    PrefixStripper<ReplacedFile> lines(out);
    if (auto failure = ReadLines(JoinPath(docFolder, srcFile.name), "SRC file", lines,
                                 run.buffers.read.get())) {
      return stop(std::move(*failure));
    }
    FileResult result{out.path(), {}, Outcome::kWritten};
    if (auto failure = out.commit(result.outcome)) return stop(std::move(*failure));
    run.add(std::move(result));
  }
  return std::move(report);
}

}  // namespace orvenna
