#include "convert.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "conversion_run.h"
#include "folder_index.h"
#include "line_stream.h"
#include "names.h"
#include "ordered_jobs.h"
#include "output_file.h"
#include "page_checks.h"
#include "src_folder.h"
#include "src_layout.h"

namespace orvenna {
namespace {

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

// Which entries of a folder index some unit uses.
using UsedPages = std::vector<std::atomic<bool>>;

// The SRC file's name: the main page's upper-case name, "_MAIN.HTM" by ".SRC".
std::string SrcName(const FolderEntry& mainPage) {
  return ReplaceAll(mainPage.upper, kSections[0].pageEnding, kSrcEnding);
}

// Line sink that writes a page's lines into an SRC file and looks at them on
// the way for a byte order mark and for placeholders left half rewritten.
template <class Out>
class CheckedPageLines {
 public:
  CheckedPageLines(Out& out, std::string_view path, Run& run)
      : tap_{out, nullptr}, writer_(tap_), path_(path), run_(run) {}
  CheckedPageLines(const CheckedPageLines&) = delete;
  CheckedPageLines& operator=(const CheckedPageLines&) = delete;

  void piece(std::string_view bytes) {
    if (headLen_ < kByteOrderMark.size()) {
      const size_t take = std::min(bytes.size(), kByteOrderMark.size() - headLen_);
      if (bytes.substr(0, take) != kByteOrderMark.substr(headLen_, take)) {
        headLen_ = kByteOrderMark.size() + 1;  // decided: no mark
      } else if ((headLen_ += take) == kByteOrderMark.size()) {
        run_.warn("page starts with a byte order mark: " + ShownName(path_));
      }
    }
    // Every near miss holds an '@': until a line shows one, its text is
    // passed over rather than searched.
    if (!lineHasAt_) lineHasAt_ = std::memchr(bytes.data(), '@', bytes.size()) != nullptr;
    tap_.finder = lineHasAt_ ? &finder_ : nullptr;
    if (!lineHasAt_) finder_.skip(bytes);
    writer_.piece(bytes);
  }

  void end() {
    if (headLen_ < kByteOrderMark.size()) headLen_ = kByteOrderMark.size() + 1;
    writer_.end();
    lineHasAt_ = false;
    ++line_;
    if (finder_.endLine() && nearMisses_++ == 0) firstNearMiss_ = line_;
  }

  // Says what was found once the page is through.
  void report() {
    if (nearMisses_ == 0) return;
    std::string what = "placeholder not rewritten in line " + std::to_string(firstNearMiss_);
    if (nearMisses_ > 1) what += " and " + std::to_string(nearMisses_ - 1) + " more lines";
    run_.warn(what + ": " + ShownName(path_));
  }

 private:
  // Passes the converted bytes on and shows them to the finder, if any.
  struct Tap {
    Out& out;
    NearMissFinder* finder;
    void write(std::string_view bytes) {
      if (finder) finder->feed(bytes);
      out.write(bytes);
    }
  };

  NearMissFinder finder_;
  Tap tap_;
  PageLineWriter<Tap> writer_;
  std::string_view path_;
  Run& run_;
  size_t headLen_ = 0;  // leading bytes that match a byte order mark; past it: decided
  bool lineHasAt_ = false;
  std::uint64_t line_ = 0;
  std::uint64_t firstNearMiss_ = 0;
  std::uint64_t nearMisses_ = 0;
};

// Writes the lines of the page at `path` into `out`, and adds the page to
// the unit's `pages`.
template <class Out>
Failure WritePage(Out& out, const std::string& path, Run& run, std::vector<InputFile>& pages) {
  CheckedPageLines<Out> lines(out, path, run);
  FileIdentity identity;
  Failure failure = ReadLines(run.env, path, "page", lines, {run.buffers.read.get(), kIoBufferSize},
                              run.options.stop, &identity);
  if (failure) return failure;
  lines.report();
  run.pageRead(path);
  pages.push_back({identity, path});
  return {};
}

// A page of a unit that failed to open or read. A page listed as a broken
// link says so rather than "not found".
Failure PageFailure(Failure failure, const FolderEntry& page) {
  if (page.kind == EntryKind::kBrokenLink && failure.code == ErrorCode::kNotFound) {
    failure.reason = "broken link";
  }
  return failure;
}

// True for a companion page's failure that leaves its section out rather
// than failing the unit: a page listed as an ordinary file that was gone
// when it was opened. Anything else that the listing shows but that cannot
// be opened or read fails the unit.
bool VanishedSinceListing(const Failure& failure, const FolderEntry& page) {
  return page.isFile() && NotThereWhenOpened(failure);
}

// The upper-case names of a unit's companion pages, in the order of the
// sections after the general one.
std::vector<std::string> CompanionNames(const FolderEntry& mainPage) {
  std::vector<std::string> names;
  std::string pageName(mainPage.upper);
  for (size_t i = 1; i < kSections.size(); ++i) {
    pageName = ReplaceAll(pageName, kSections[i - 1].pageEnding, kSections[i].pageEnding);
    names.push_back(pageName);
  }
  return names;
}

// Puts the output in place (write), unless it is one of the unit's pages,
// or tells how it compares (check).
Failure Finish(ReplacedFile& out, FileResult& result, std::span<const InputFile> pages) {
  return out.commit(result.outcome, pages);
}
Failure Finish(CheckedFile& out, FileResult& result, std::span<const InputFile>) {
  return out.finish(result);
}

// Writes one unit's SRC file from its main page and the companions found in
// `index`, through an output of type `Out` (ReplacedFile or CheckedFile).
// Marks the pages it uses in `used`; units on other threads mark theirs at
// the same time, never the same ones.
template <class Out>
void ConvertUnit(std::string_view docFolder, std::string_view srcFolder, const FolderIndex& index,
                 std::uint32_t mainPosition, UsedPages& used, Run& run) {
  const FolderEntry mainPage = index[mainPosition];
  const std::vector<std::string> companions = CompanionNames(mainPage);
  // The unit's pages are its own whether or not they can be read, so that
  // none of them is called a page of no unit.
  for (const std::string& name : companions) {
    for (const std::uint32_t page : index.FindAll(name)) {
      used[page].store(true, std::memory_order_relaxed);
    }
  }
  Out out(run.env, JoinPath(srcFolder, SrcName(mainPage)), "SRC file", run.buffers);
  if (Failure failure = out.open()) return run.fail(std::move(failure));
  FileResult result{out.path(), {}, Outcome::kWritten};
  std::vector<InputFile> pages;  // read, so never to be replaced

  WriteSectionHead(out, kSections[0]);
  if (Failure failure = WritePage(out, JoinPath(docFolder, mainPage.name), run, pages)) {
    if (!run.stopRequested()) run.fail(PageFailure(std::move(failure), mainPage));
    return;
  }
  WriteLine(out, kSpacer);
  result.sections.push_back(kSections[0].name);

  for (size_t i = 1; i < kSections.size(); ++i) {
    const Section& section = kSections[i];
    const std::string& pageName = companions[i - 1];
    const std::optional<std::uint32_t> position = index.Find(pageName);
    if (!position) continue;
    const FolderEntry page = index[*position];
    std::string path = JoinPath(docFolder, page.name);
    // Pages that differ only in letter case: one is used, and the others
    // are named, so that an author sees which.
    for (const std::uint32_t twin : index.FindAll(pageName)) {
      if (twin != *position && index[twin].isFile()) {
        run.warn("page differs only in letter case from the one used (" + ShownName(page.name) +
                 "): " + ShownName(JoinPath(docFolder, index[twin].name)));
      }
    }
    const auto start = out.mark();
    WriteSectionHead(out, section);
    WriteLines(out, section.opening);
    WriteLine(out, kSpacer);
    if (Failure failure = WritePage(out, path, run, pages)) {
      if (run.stopRequested()) return;
      // A page gone since the listing is simply missing; any other failure
      // fails the unit, and its previous SRC file stays as it was.
      if (!VanishedSinceListing(failure, page)) {
        return run.fail(PageFailure(std::move(failure), page));
      }
      out.rollback(start);
      continue;
    }
    WriteLine(out, kSpacer);
    WriteLines(out, section.closing);
    WriteLine(out, kSpacer);
    result.sections.push_back(section.name);
  }

  if (run.stopRequested()) return;  // the old file stays, the new one goes
  if (Failure failure = Finish(out, result, pages)) return run.failUnit(std::move(failure));
  run.add(std::move(result));
}

// Converts the units whose main pages are at `mainPages` on `workers`
// threads, and tells what they tell on the calling thread, in the order of
// the units. Returns false, with nothing done, when no thread could be
// started.
template <class Out>
bool ConvertUnitsAtOnce(std::string_view docFolder, std::string_view srcFolder,
                        const FolderIndex& index, const std::vector<std::uint32_t>& mainPages,
                        size_t workers, UsedPages& used, Run& run) {
  // Each thread has a Run of its own (with its own buffers) that keeps what
  // a unit says in that unit's record.
  const auto makeWorker = [&] {
    return [&, worker = Run{{}, run.options, run.env, run.srcFolder}](
               size_t k, std::vector<Event>& record) mutable {
      if (worker.stopRequested()) return false;
      worker.record = &record;
      ConvertUnit<Out>(docFolder, srcFolder, index, mainPages[k], used, worker);
      return !worker.stopRequested();
    };
  };
  return RunJobsInOrder<Event>(
      mainPages.size(), workers, makeWorker, [&](Event&& event) { run.tell(std::move(event)); },
      [&](size_t done, size_t next) { run.progress(index, mainPages, done, next); });
}

// Converts the units whose main pages are at `mainPages`: on as many threads
// as the options ask for, or (also where `oneAtATime`) one after another on
// the calling thread; either way with the same results, told in the same
// order.
template <class Out>
void ConvertUnits(std::string_view docFolder, std::string_view srcFolder, const FolderIndex& index,
                  const std::vector<std::uint32_t>& mainPages, bool oneAtATime, UsedPages& used,
                  Run& run) {
  const size_t workers = oneAtATime ? 1 : std::min<size_t>(run.options.workers, mainPages.size());
  if (workers > 1 &&
      ConvertUnitsAtOnce<Out>(docFolder, srcFolder, index, mainPages, workers, used, run)) {
    return;
  }
  for (size_t k = 0; k < mainPages.size(); ++k) {
    if (run.stopRequested()) return;
    run.progress(index, mainPages, k, k);
    ConvertUnit<Out>(docFolder, srcFolder, index, mainPages[k], used, run);
  }
  if (!run.stopRequested()) run.progress(index, mainPages, mainPages.size(), mainPages.size());
}

// The page's name made from an SRC file's: "PUMP.SRC" gives "PUMP.HTM".
std::string PageName(const FolderEntry& srcFile) {
  return ReplaceAll(srcFile.upper, kSrcEnding, kHtmEnding);
}

template <class Out>
Report RunToSrc(std::string_view docFolder, std::string_view srcFolder, const RunOptions& options) {
  Run run{{}, options, options.env ? *options.env : DefaultEnv(), srcFolder};
  Env& env = run.env;
  if constexpr (std::is_same_v<Out, ReplacedFile>) {
    env.RemoveStaleTemporaries(std::string(srcFolder));
  }
  FolderIndex index;
  if (Failure failure = FolderIndex::Read(env, std::string(docFolder), index)) {
    return run.stop(std::move(failure).as("cannot list folder"));
  }
  FolderIndex srcIndex;
  Failure srcFailure = FolderIndex::Read(env, std::string(srcFolder), srcIndex);
  // A main page that cannot be read (a broken link, no permission) is still
  // a unit: it fails, and its SRC file is kept and named.
  const std::vector<std::uint32_t> mainPages = index.PagesEndingWith(kSections[0].pageEnding);
  if (options.checkFolders) {
    if (srcFailure) return run.stop(std::move(srcFailure).as("cannot use SRC folder"));
    if (mainPages.empty()) {
      return run.stop(Failure{ErrorCode::kNotFound,
                              "no main pages (*_Main.htm) in folder",
                              std::string(docFolder),
                              {}});
    }
  }

  UsedPages used(index.size());
  std::vector<std::uint64_t> unitHashes;
  unitHashes.reserve(mainPages.size());
  for (const std::uint32_t position : mainPages) {
    used[position].store(true);  // a main page left out for another has its warning already
    unitHashes.push_back(NameHash(SrcName(index[position])));
  }
  // SRC files that are links are written through to what they lead to; two
  // may lead to one file, which must then end as one thread leaves it.
  const bool oneAtATime = !srcFailure && srcIndex.holdsLinks();
  ConvertUnits<Out>(docFolder, srcFolder, index,
                    OnePerOutput(index, mainPages, SrcName, docFolder, run), oneAtATime, used, run);
  if (run.stopRequested()) return run.stop({});

  for (size_t i = 0; i < index.size(); ++i) {
    const FolderEntry entry = index[i];
    if (!used[i].load() && entry.isFile() && !entry.hidden && LooksLikeUnitPage(entry.upper)) {
      run.warn("page belongs to no unit: " + ShownName(JoinPath(docFolder, entry.name)));
    }
  }
  if (!srcFailure)
    LookForLeftovers(srcFolder, srcIndex, std::move(unitHashes), std::is_same_v<Out, ReplacedFile>,
                     run);
  return std::move(run.report);
}

}  // namespace

unsigned DefaultWorkers() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

Report ConvertToSrc(std::string_view docFolder, std::string_view srcFolder,
                    const RunOptions& options) {
  return RunToSrc<ReplacedFile>(docFolder, srcFolder, options);
}

Report CheckSrc(std::string_view docFolder, std::string_view srcFolder, const RunOptions& options) {
  return RunToSrc<CheckedFile>(docFolder, srcFolder, options);
}

Report ConvertToHtm(std::string_view docFolder, const RunOptions& options) {
  Run run{{}, options, options.env ? *options.env : DefaultEnv()};
  Env& env = run.env;
  env.RemoveStaleTemporaries(std::string(docFolder));
  FolderIndex index;
  if (Failure failure = FolderIndex::Read(env, std::string(docFolder), index)) {
    return run.stop(std::move(failure).as("cannot list folder"));
  }

  for (const std::uint32_t position :
       OnePerOutput(index, index.FilesEndingWith(kSrcEnding), PageName, docFolder, run)) {
    if (run.stopRequested()) return run.stop({});
    const FolderEntry srcFile = index[position];
    ReplacedFile out(env, JoinPath(docFolder, PageName(srcFile)), "page", run.buffers);
    if (Failure failure = out.open()) return run.stop(std::move(failure));
    PrefixStripper<ReplacedFile> lines(out);
    InputFile input{{}, JoinPath(docFolder, srcFile.name)};
    if (Failure failure =
            ReadLines(env, input.path, "SRC file", lines, {run.buffers.read.get(), kIoBufferSize},
                      options.stop, &input.identity)) {
      return run.stop(run.stopRequested() ? Failure{} : std::move(failure));
    }
    FileResult result{out.path(), {}, Outcome::kWritten};
    if (Failure failure = out.commit(result.outcome, {&input, 1})) {
      return run.stop(std::move(failure));
    }
    run.add(std::move(result));
  }
  return std::move(run.report);
}

}  // namespace orvenna
