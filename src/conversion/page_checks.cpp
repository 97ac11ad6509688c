#include "page_checks.h"

#include <cstring>

namespace orvenna {
namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool LooksLikeUnitPage(std::string_view upperName) {
  if (!upperName.ends_with(".HTM") && !upperName.ends_with(".HTML")) return false;
  for (const std::string_view word : {"MAIN", "HDLOG", "ALARM", "BACNET"}) {
    for (size_t at = upperName.find(word); at != std::string_view::npos;
         at = upperName.find(word, at + 1)) {
      if (at > 0 && (upperName[at - 1] == '_' || upperName[at - 1] == '-')) return true;
    }
  }
  return false;
}

void NearMissFinder::decide() {
  const std::string_view after(after_.data(), afterLen_);
  if (after.starts_with("name@") || after.starts_with("ref@") ||
      (pendingDoubleAt_ && (after.starts_with("name") || after.starts_with("ref")))) {
    found_ = true;
  }
  pending_ = false;
  afterLen_ = 0;
}

void NearMissFinder::feed(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    // Most bytes are no ';' and wait for no decision: skip them in bulk.
    if (!pending_) {
      const void* semicolon = std::memchr(bytes.data() + i, ';', bytes.size() - i);
      const size_t stop =
          semicolon ? static_cast<size_t>(static_cast<const char*>(semicolon) - bytes.data())
                    : bytes.size();
      // Keep the last kBefore bytes before the stop.
      const size_t from = stop - i > kBefore ? stop - kBefore : i;
      for (size_t k = from; k < stop; ++k) {
        if (beforeLen_ == kBefore) {
          std::memmove(before_.data(), before_.data() + 1, kBefore - 1);
          --beforeLen_;
        }
        before_[beforeLen_++] = Lower(bytes[k]);
      }
      if (!semicolon) return;
      i = stop;
    }
    const char c = Lower(bytes[i]);
    if (pending_) {
      after_[afterLen_++] = c;
      if (afterLen_ == kAfter || c == ';') decide();
    }
    if (c == ';' && !pending_) {
      const std::string_view seen(before_.data(), beforeLen_);
      if (seen.ends_with("@@amp")) {
        found_ = true;
      } else if (seen.ends_with("&amp")) {
        pending_ = true;
        pendingDoubleAt_ = seen.ends_with("@@&amp");
      }
    }
    if (beforeLen_ == kBefore) {
      std::memmove(before_.data(), before_.data() + 1, kBefore - 1);
      --beforeLen_;
    }
    before_[beforeLen_++] = c;
    ++i;
  }
}

bool NearMissFinder::endLine() {
  if (pending_) decide();
  const bool found = found_;
  found_ = false;
  beforeLen_ = 0;
  return found;
}

}  // namespace orvenna
