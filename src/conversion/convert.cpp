#include "convert.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include "folder_index.h"
#include "line_stream.h"
#include "names.h"
#include "output_file.h"
#include "page_checks.h"
#include "src_layout.h"

namespace orvenna {
namespace {

// Something a unit tells, kept until the units before it have told theirs.
struct PageRead {
  std::string path;
};
struct UnitFailure {  // a unit's SRC file could not be put in place
  Failure failure;
};
using Event = std::variant<FileResult, Failure, UnitFailure, std::string, PageRead>;

// A report in the making. What a run says (file results, failures,
// warnings, pages read) goes through one place, deliver(): a worker thread
// keeps it in its unit's record, to be told later on the caller's thread;
// the caller's thread tells it at once through tell(), the one place that
// turns what is said into calls of the caller's functions and the report:
// file results go to the caller's function where there is one, else into
// the report; failures and warnings go to both.
struct Run {
  Report report;
  const RunOptions& options;
  Env& env;
  std::string_view srcFolder{};  // for the one failure of an SRC folder that cannot be written
  IoBuffers buffers{};
  std::vector<Event>* record = nullptr;  // set on a worker thread: where its unit's news is kept
  bool unwritableReported = false;       // the SRC folder cannot be written

  void add(FileResult&& file) { deliver(std::move(file)); }
  void fail(Failure&& failure) { deliver(std::move(failure)); }
  void warn(std::string warning) { deliver(std::move(warning)); }
  void pageRead(const std::string& path) {
    if (options.onPageRead) deliver(PageRead{path});
  }
  // A unit's SRC file could not be put in place.
  void failUnit(Failure&& failure) { deliver(UnitFailure{std::move(failure)}); }

  // Keeps `event` for later on a worker thread, tells it at once otherwise.
  void deliver(Event&& event) {
    if (record) {
      record->push_back(std::move(event));
    } else {
      tell(std::move(event));
    }
  }

  // Tells what was said, on the caller's thread.
  void tell(Event&& event) {
    std::visit(
        [&](auto&& what) {
          using What = std::decay_t<decltype(what)>;
          if constexpr (std::is_same_v<What, FileResult>) tellFile(std::move(what));
          if constexpr (std::is_same_v<What, Failure>) tellFailure(std::move(what));
          if constexpr (std::is_same_v<What, UnitFailure>) tellUnitFailure(std::move(what.failure));
          if constexpr (std::is_same_v<What, std::string>) tellWarning(std::move(what));
          if constexpr (std::is_same_v<What, PageRead>) options.onPageRead(what.path);
        },
        std::move(event));
  }

  // Ends the run early, as after an interruption or a wrong folder.
  Report stop(Failure&& failure) {
    if (failure) fail(std::move(failure));
    report.complete = false;
    return std::move(report);
  }
  bool stopRequested() const { return options.stop && options.stop->load() != 0; }
  // `done` of the units at `mainPages` were converted and told; the next
  // one to be told is at `next`.
  void progress(const FolderIndex& index, const std::vector<std::uint32_t>& mainPages, size_t done,
                size_t next) const {
    if (!options.onProgress) return;
    options.onProgress(Progress{done, mainPages.size(),
                                next < mainPages.size() ? index[mainPages[next]].name : ""});
  }

 private:
  void tellFile(FileResult&& file) {
    if (options.onFile) {
      options.onFile(file);
    } else {
      report.files.push_back(std::move(file));
    }
  }
  void tellFailure(Failure&& failure) {
    if (options.onFailure) options.onFailure(failure);
    report.failures.push_back(std::move(failure));
  }
  void tellWarning(std::string&& warning) {
    if (options.onWarning) options.onWarning(warning);
    report.warnings.push_back(std::move(warning));
  }
  // A folder that cannot be written is said once, at the first unit told,
  // not for every unit.
  void tellUnitFailure(Failure&& failure) {
    if (NewFileRefused(failure)) {
      if (unwritableReported) return;
      unwritableReported = true;
      failure.what = "cannot write to SRC folder";
      failure.path = srcFolder;
    }
    tellFailure(std::move(failure));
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
// the units, each unit's as soon as those before it are done. Returns false,
// with nothing done, when no thread could be started.
template <class Out>
bool ConvertUnitsAtOnce(std::string_view docFolder, std::string_view srcFolder,
                        const FolderIndex& index, const std::vector<std::uint32_t>& mainPages,
                        size_t workers, UsedPages& used, Run& run) {
  struct Unit {
    std::vector<Event> events;
    std::exception_ptr thrown;  // what its conversion threw, to be thrown in its turn
    bool done = false;          // under `lock`
    bool converted = false;     // run to its end, not passed over or stopped
  };
  // Workers keep at most this many units ahead of the one being told, so
  // that what waits to be told stays small.
  constexpr size_t kAhead = 64;
  std::vector<Unit> units(mainPages.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> cancelled{false};  // no unit is started any more
  std::mutex lock;
  std::condition_variable unitDone;   // a unit's `done` was set
  std::condition_variable toldMoved;  // `told` went on
  size_t told = 0;                    // units told so far, under `lock`
  const auto work = [&] {
    Run worker{{}, run.options, run.env, run.srcFolder};
    for (size_t k = next.fetch_add(1); k < units.size(); k = next.fetch_add(1)) {
      {
        std::unique_lock held(lock);
        toldMoved.wait(held, [&] { return k < told + kAhead; });
      }
      Unit& unit = units[k];
      worker.record = &unit.events;
      if (!cancelled.load() && !worker.stopRequested()) {
        // Whatever the conversion throws is thrown on the calling thread, as
        // one thread would; the units after it are not started.
        try {
          ConvertUnit<Out>(docFolder, srcFolder, index, mainPages[k], used, worker);
          unit.converted = !worker.stopRequested();
        } catch (...) {
          unit.thrown = std::current_exception();
          cancelled.store(true);
        }
      }
      {
        const std::lock_guard held(lock);
        unit.done = true;
      }
      unitDone.notify_one();
    }
  };
  std::vector<std::jthread> threads;  // joined when it goes, before what they use
  for (size_t i = 0; i < workers; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // as many as the system gives
    }
  }
  if (threads.empty()) return false;
  const auto moveTold = [&](size_t to) {
    {
      const std::lock_guard held(lock);
      told = to;
    }
    toldMoved.notify_all();
  };
  size_t converted = 0;  // units converted and told
  try {
    run.progress(index, mainPages, 0, 0);
    for (size_t k = 0; k < units.size(); ++k) {
      Unit& unit = units[k];
      {
        std::unique_lock held(lock);
        unitDone.wait(held, [&] { return unit.done; });
      }
      for (Event& event : unit.events) run.tell(std::move(event));
      unit.events = std::vector<Event>();  // its memory goes too
      if (unit.thrown) std::rethrow_exception(unit.thrown);
      moveTold(k + 1);
      // Units passed over once the run was asked to stop do not count.
      if (unit.converted) run.progress(index, mainPages, ++converted, k + 1);
    }
  } catch (...) {
    // Thrown here or in a unit: the workers start nothing more and are
    // joined before it goes on to the caller.
    cancelled.store(true);
    moveTold(units.size());
    throw;
  }
  return true;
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

// The files at `positions` (in byte order) less those whose output name,
// made by `outputName`, a later one gives as well: one file per output, the
// later in the listing winning, with a warning for each one left out and
// for each whose output name looks like another's (NormalisationTwins).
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

// The page's name made from an SRC file's: "PUMP.SRC" gives "PUMP.HTM".
std::string PageName(const FolderEntry& srcFile) {
  return ReplaceAll(srcFile.upper, kSrcEnding, kHtmEnding);
}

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

// Warns of (or, pruning, removes) the generated SRC files in `srcIndex` whose
// names no unit gives.
template <class Out>
void LookForLeftovers(std::string_view srcFolder, const FolderIndex& srcIndex,
                      std::vector<std::uint64_t> unitHashes, Run& run) {
  std::sort(unitHashes.begin(), unitHashes.end());
  for (size_t i = 0; i < srcIndex.size(); ++i) {
    const FolderEntry entry = srcIndex[i];
    // Hidden files are left alone: a temporary one, or one hidden on purpose.
    if (!entry.isFile() || entry.hidden || !entry.upper.ends_with(kSrcEnding)) continue;
    if (std::binary_search(unitHashes.begin(), unitHashes.end(), NameHash(entry.upper))) continue;
    std::string path = JoinPath(srcFolder, entry.name);
    bool readOnly = false;
    if (!IsGeneratedSrcFile(run.env, path, readOnly)) continue;  // written by hand: not ours
    if constexpr (std::is_same_v<Out, ReplacedFile>) {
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
  if (!srcFailure) LookForLeftovers<Out>(srcFolder, srcIndex, std::move(unitHashes), run);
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
