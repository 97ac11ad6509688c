#include "convert.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "files.h"
#include "line_stream.h"
#include "mod_kernel.h"
#include "names.h"

namespace orvenna {
namespace {

using Mode = ReplacedFile::Mode;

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

std::optional<Failure> WritePage(ReplacedFile& out, const std::string& path) {
  PageLineWriter<ReplacedFile> lines(out);
  return ReadLines(path, "page", lines);
}

// Writes one unit's SRC file from its main page and the companions found in
// `index`.
void ConvertUnit(std::string_view docFolder, std::string_view srcFolder, const FolderIndex& index,
                 const FolderEntry& mainPage, const std::string& srcName, Mode mode,
                 Report& report) {
  ReplacedFile out(std::string(srcFolder), srcName, "SRC file", mode);
  if (auto failure = out.open()) {
    report.failures.push_back(std::move(*failure));
    return;
  }
  FileResult result{out.path(), {}, Outcome::kWritten};

  WriteSectionHead(out, kSections[0]);
  if (auto failure = WritePage(out, JoinPath(docFolder, mainPage.name))) {
    report.failures.push_back(std::move(*failure));
    return;
  }
  WriteLine(out, kSpacer);
  result.sections.push_back(kSections[0].name);

  std::string pageName = mainPage.upper;
  for (size_t i = 1; i < kSections.size(); ++i) {
    const Section& section = kSections[i];
    pageName = ReplaceAll(pageName, kSections[i - 1].pageEnding, section.pageEnding);
    const FolderEntry* page = index.Find(pageName);
    if (page == nullptr) continue;
    std::string path = JoinPath(docFolder, page->name);
    if (!page->regular) {
      report.failures.push_back({"cannot open page", std::move(path), page->reason});
      continue;
    }
    const auto start = out.mark();
    WriteSectionHead(out, section);
    WriteLines(out, section.opening);
    WriteLine(out, kSpacer);
    if (auto failure = WritePage(out, path)) {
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
  report.files.push_back(std::move(result));
}

Report RunToSrc(std::string_view docFolder, std::string_view srcFolder, Mode mode) {
  Report report;
  Failure failure;
  const auto index = FolderIndex::Read(docFolder, failure);
  if (!index) {
    report.failures.push_back(std::move(failure));
    report.complete = false;
    return report;
  }

  // One SRC file per output name; where two main pages give the same name,
  // the later one in the listing wins.
  struct Unit {
    const FolderEntry* mainPage;
    std::string srcName;
  };
  std::vector<Unit> units;
  std::unordered_map<std::string, size_t> unitByName;
  for (const FolderEntry* mainPage : index->FilesEndingWith(kSections[0].pageEnding)) {
    std::string srcName = ReplaceAll(mainPage->upper, kSections[0].pageEnding, kSrcEnding);
    if (auto it = unitByName.find(srcName); it != unitByName.end()) {
      Unit& unit = units[it->second];
      report.warnings.push_back(JoinPath(docFolder, unit.mainPage->name) + " and " +
                                JoinPath(docFolder, mainPage->name) + " both give " +
                                srcName + "; the later one is used");
      unit.mainPage = mainPage;
      continue;
    }
    units.push_back({mainPage, std::move(srcName)});
    unitByName.emplace(units.back().srcName, units.size() - 1);
  }
  for (const Unit& unit : units) {
    ConvertUnit(docFolder, srcFolder, *index, *unit.mainPage, unit.srcName, mode, report);
  }
  return report;
}

}  // namespace

Report ConvertToSrc(std::string_view docFolder, std::string_view srcFolder) {
  return RunToSrc(docFolder, srcFolder, Mode::kWrite);
}

Report CheckSrc(std::string_view docFolder, std::string_view srcFolder) {
  return RunToSrc(docFolder, srcFolder, Mode::kCheck);
}

Report ConvertToHtm(std::string_view docFolder) {
  Report report;
  Failure failure;
  const auto index = FolderIndex::Read(docFolder, failure);
  const auto stop = [&report](Failure&& failure) {
    report.failures.push_back(std::move(failure));
    report.complete = false;
    return report;
  };
  if (!index) return stop(std::move(failure));

  for (const FolderEntry* srcFile : index->FilesEndingWith(kSrcEnding)) {
    ReplacedFile out(std::string(docFolder), ReplaceAll(srcFile->upper, kSrcEnding, kHtmEnding),
                     "page", Mode::kWrite);
    if (auto failure = out.open()) return stop(std::move(*failure));
    PrefixStripper<ReplacedFile> lines(out);
    if (auto failure = ReadLines(JoinPath(docFolder, srcFile->name), "SRC file", lines)) {
      return stop(std::move(*failure));
    }
    FileResult result{out.path(), {}, Outcome::kWritten};
    if (auto failure = out.commit(result.outcome)) return stop(std::move(*failure));
    report.files.push_back(std::move(result));
  }
  return report;
}

}  // namespace orvenna
