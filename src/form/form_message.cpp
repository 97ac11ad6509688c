/*
 * Builds the FormMessage for a run's Report: a heading, a summary naming the folders and one line
 * per kind of failure or warning, and details holding each entry whole. Grouping splits each entry
 * into a kind and a short name and counts it under that kind. Kinds keep the order they were first
 * seen, and each keeps at most three names. Failures and warnings go into separate Groupings, and
 * failures are appended first, so every failure line comes before any warning line. Details follow
 * the same order.
 */
#include "form_message.h"

#include <utility>

#include "env.h"
#include "form_texts.h"

namespace orvenna {
namespace {

// How many names each kind shows in the summary.
constexpr size_t kNamesShown = 3;

// `path` from `folder` on, where it lies in it: "docs/Pump_Main.htm" from
// "docs" is "Pump_Main.htm".
bool Below(std::string_view path, std::string_view folder, std::string_view& rest) {
  // This rejects an empty folder, a path not starting with it, and a path no more than one
  // character longer than the folder, which leaves no name after a separator. Example: "docs/a"
  // under "docs" has size 6 > 5, so it passes this check and gives "a".
  if (folder.empty() || path.size() <= folder.size() + 1 || !path.starts_with(folder)) {
    return false;
  }
  size_t at = folder.size();
  if (!IsSeparator(folder.back())) {
    // Without this, "docs2/a" would count as lying under "docs".
    if (!IsSeparator(path[at])) return false;
    ++at;
  }
  rest = path.substr(at);
  return true;
}

struct Kind {
  std::string name;
  std::vector<std::string> names;
  size_t count = 0;
};

class Grouping {
 public:
  Grouping(std::string_view docFolder, std::string_view srcFolder)
      : docFolder_(docFolder), srcFolder_(srcFolder) {}

  // The name under which a path is shown, quoted where it holds a control
  // character (see ShownName).
  std::string Short(std::string_view path) const {
    std::string_view rest;
    // The DOC folder is tried first. A path under neither folder, or equal to one, is shown whole.
    if (Below(path, docFolder_, rest) || Below(path, srcFolder_, rest)) return ShownName(rest);
    return ShownName(path);
  }

  void Add(std::string kind, std::string name) {
    Kind* found = nullptr;
    for (Kind& k : kinds_) {
      if (k.name == kind) found = &k;
    }
    // The search is linear over a few kinds. A new kind is appended, so a rare kind keeps its
    // place after a common one.
    if (!found) found = &kinds_.emplace_back(Kind{std::move(kind), {}, 0});
    ++found->count;
    // The count grows for every entry, but names stop at kNamesShown. AppendTo adds ", ..." when
    // the count is larger than the names kept.
    if (found->names.size() < kNamesShown) found->names.push_back(std::move(name));
  }

  // A warning as the run words it ("what: path", or the line about two
  // main pages that give one SRC file) into its kind and its name.
  void AddWarning(std::string_view warning) {
    constexpr std::string_view kBothGive = " both give ";
    constexpr std::string_view kLater = "; the later one is used";
    if (const size_t both = warning.find(kBothGive);
        both != std::string_view::npos && warning.ends_with(kLater)) {
      const std::string_view pages = warning.substr(0, both);
      const size_t and_ = pages.find(" and ");
      std::string name = and_ == std::string_view::npos ? Short(pages)
                                                        : Short(pages.substr(0, and_)) + " and " +
                                                              Short(pages.substr(and_ + 5));
      return Add("two main pages give one SRC file, the later one is used", std::move(name));
    }
    const size_t colon = warning.find(": ");
    // With no ": " the whole warning becomes the kind, with an empty name.
    if (colon == std::string_view::npos) return Add(std::string(warning), {});
    const std::string_view what = warning.substr(0, colon);
    const std::string name = Short(warning.substr(colon + 2));
    constexpr std::string_view kInLine = " in line ";
    if (const size_t in = what.find(kInLine); in != std::string_view::npos) {
      return Add(std::string(what.substr(0, in)),
                 name + ", line " + std::string(what.substr(in + kInLine.size())));
    }
    // A parenthesised tail moves from the kind to follow the name, so warnings differing only in
    // that tail share one line. The kind is cut at the first " (".
    if (const size_t open = what.find(" (");
        open != std::string_view::npos && what.ends_with(')')) {
      return Add(std::string(what.substr(0, open)), name + std::string(what.substr(open)));
    }
    Add(std::string(what), name);
  }

  void AddFailure(const Failure& failure) {
    // The reason is part of the kind, so "cannot read page" with two different reasons gives two
    // lines.
    Add(failure.reason.empty() ? failure.what : failure.what + ", " + failure.reason,
        Short(failure.path));
  }

  void AppendTo(std::vector<std::string>& lines, std::string_view prefix) const {
    for (const Kind& kind : kinds_) {
      // Example: "cannot read page, Permission denied (2): Pump_Main.htm, Gate_Main.htm".
      std::string line = std::string(prefix) + kind.name + " (" + std::to_string(kind.count) + ")";
      for (size_t i = 0; i < kind.names.size(); ++i) line += (i == 0 ? ": " : ", ") + kind.names[i];
      if (kind.count > kind.names.size()) line += ", ...";
      lines.push_back(std::move(line));
    }
  }

 private:
  std::string_view docFolder_, srcFolder_;
  std::vector<Kind> kinds_;
};

std::string Joined(std::string text, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    // A newline goes only between pieces, so with an empty start the first line has none before
    // it.
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

}  // namespace

std::string FormMessage::plainText() const {
  return Joined(heading, summary);
}

std::string FormMessage::detailsText() const {
  return Joined({}, details);
}

FormMessage PlainMessage(std::string_view heading) {
  return FormMessage{std::string(heading), {}, {}};
}

FormMessage ReportMessage(std::string_view heading, const Report& report,
                          std::string_view docFolder, std::string_view srcFolder) {
  FormMessage message = PlainMessage(heading);
  // Folder names pass through ShownName like every other name, so they are quoted when needed.
  if (!docFolder.empty()) message.summary.push_back("DOC folder: " + ShownName(docFolder));
  if (!srcFolder.empty()) message.summary.push_back("SRC folder: " + ShownName(srcFolder));
  Grouping failures(docFolder, srcFolder);
  Grouping warnings(docFolder, srcFolder);
  for (const Failure& failure : report.failures) {
    failures.AddFailure(failure);
    // The details keep full paths: FormatFailure's text for a failure, and the run's own wording
    // with kWarningPrefix for a warning.
    message.details.push_back(FormatFailure(failure));
  }
  for (const std::string& warning : report.warnings) {
    warnings.AddWarning(warning);
    message.details.push_back(std::string(texts::kWarningPrefix) + warning);
  }
  // Failure lines carry no prefix; warning lines get "warning: ".
  failures.AppendTo(message.summary, {});
  warnings.AppendTo(message.summary, texts::kWarningPrefix);
  return message;
}

}  // namespace orvenna
