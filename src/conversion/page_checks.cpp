#include "page_checks.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "blocks.h"
#include "names.h"
#include "src_layout.h"

namespace orvenna {

namespace {

// The word that names a section in its pages' ending: "_HDLOG.HTM" gives
// "HDLOG".
constexpr std::string_view SectionWord(std::string_view pageEnding) {
  return pageEnding.substr(1, pageEnding.size() - 1 - kHtmEnding.size());
}

// Every page ending is '_', a word, then ".HTM".
static_assert(std::all_of(kSections.begin(), kSections.end(), [](const Section& section) {
  return section.pageEnding.size() > 1 + kHtmEnding.size() && section.pageEnding[0] == '_' &&
         section.pageEnding.ends_with(kHtmEnding);
}));

}  // namespace

bool LooksLikeUnitPage(std::string_view upperName) {
  if (!upperName.ends_with(".HTM") && !upperName.ends_with(".HTML")) return false;
  for (const Section& section : kSections) {
    const std::string_view word = SectionWord(section.pageEnding);
    for (size_t at = upperName.find(word); at != std::string_view::npos;
         at = upperName.find(word, at + 1)) {
      if (at > 0 && (upperName[at - 1] == '_' || upperName[at - 1] == '-')) return true;
    }
  }
  return false;
}

std::vector<std::pair<size_t, size_t>> NormalisationTwins(
    size_t count, const std::function<std::string(size_t)>& nameAt) {
  std::vector<std::pair<size_t, size_t>> twins;
  const auto ascii = [](std::string_view name) {
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  // Names that are all ASCII are their own decomposition, and two of them
  // that differ never look alike.
  size_t first = 0;
  while (first < count && ascii(nameAt(first))) ++first;
  if (first == count) return twins;
  const auto decomposed = [&](const std::string& name) {
    return ascii(name) ? name : DecomposedName(name);
  };
  struct Key {
    std::uint64_t hash;
    size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(count);
  for (size_t i = 0; i < count; ++i) keys.push_back({NameHash(decomposed(nameAt(i))), i});
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.index < b.index;
  });
  // Within one hash, each name against the first before it that it looks
  // like; a name equal to an earlier one is not a twin of it.
  for (size_t end = 0, start = 0; start < keys.size(); start = end) {
    while (end < keys.size() && keys[end].hash == keys[start].hash) ++end;
    for (size_t i = start + 1; i < end; ++i) {
      const std::string name = nameAt(keys[i].index);
      const std::string form = decomposed(name);
      for (size_t j = start; j < i; ++j) {
        const std::string other = nameAt(keys[j].index);
        if (other != name && decomposed(other) == form) {
          twins.emplace_back(keys[j].index, keys[i].index);
          break;
        }
      }
    }
  }
  std::sort(twins.begin(), twins.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  return twins;
}

namespace {

// The bytes kept from a line's earlier pieces followed by those of the
// current piece, read in lower case by position.
struct Joined {
  std::string_view kept;
  std::string_view piece;

  size_t size() const { return kept.size() + piece.size(); }
  char at(size_t pos) const {
    return AsciiLower(pos < kept.size() ? kept[pos] : piece[pos - kept.size()]);
  }
  // Whether `lower` stands at `pos`, all of it within the bytes.
  bool holds(size_t pos, std::string_view lower) const {
    if (pos + lower.size() > size()) return false;
    for (size_t k = 0; k < lower.size(); ++k) {
      if (at(pos + k) != lower[k]) return false;
    }
    return true;
  }
  // A near miss around the ';' at `pos`: "&amp;name@", "&amp;ref@",
  // "@@&amp;name", "@@&amp;ref" or "@@amp;".
  bool nearMissAround(size_t pos) const {
    if (pos < 4 || !holds(pos - 3, "amp")) return false;  // most ';' end other entities
    if (pos >= 5 && holds(pos - 5, "@@")) return true;
    if (at(pos - 4) != '&') return false;
    const bool doubleAt = pos >= 6 && holds(pos - 6, "@@");
    return holds(pos + 1, doubleAt ? "name" : "name@") || holds(pos + 1, doubleAt ? "ref" : "ref@");
  }
};

// The position of the first ';' at or after `from` (at least 1) that comes
// after a 'p' in either case, or bytes.size(). Every near miss holds
// "amp;", and most ';' end other entities.
size_t FindAmpEnd(std::string_view bytes, size_t from) {
  const char* const b = bytes.data();
#if ORVENNA_BLOCKS
  using blocks::Equal, blocks::kSize, blocks::Load;
  for (; from + kSize <= bytes.size(); from += kSize) {
    // 'P' | 0x20 is 'p', and no other byte but 'p' itself gives 'p'.
    const __m128i before = _mm_or_si128(Load(b + from - 1), _mm_set1_epi8(0x20));
    if (const std::uint64_t hits =
            Equal(Load(b + from), _mm_set1_epi8(';')) & Equal(before, _mm_set1_epi8('p'))) {
      return from + static_cast<size_t>(std::countr_zero(hits));
    }
  }
#endif
  while (from < bytes.size()) {
    const void* hit = std::memchr(b + from, ';', bytes.size() - from);
    if (hit == nullptr) break;
    from = static_cast<size_t>(static_cast<const char*>(hit) - b);
    if (AsciiLower(b[from - 1]) == 'p') return from;
    ++from;
  }
  return bytes.size();
}

}  // namespace

void NearMissFinder::feed(std::string_view bytes) {
  if (found_ || bytes.empty()) return;  // one near miss decides the line
  const Joined text{{kept_.data(), keptLen_}, bytes};
  // A ';' kept from the last piece may have the rest of a near miss in
  // this one.
  for (size_t k = 0; k < keptLen_ && !found_; ++k) {
    found_ = kept_[k] == ';' && text.nearMissAround(k);
  }
  // Every near miss holds "amp;": look only at a ';' after a 'p' (for the
  // first byte, the 'p' would be a kept one).
  if (!found_ && bytes.front() == ';') found_ = text.nearMissAround(keptLen_);
  for (size_t i = FindAmpEnd(bytes, 1); !found_ && i < bytes.size(); i = FindAmpEnd(bytes, i + 1)) {
    found_ = text.nearMissAround(keptLen_ + i);
  }
  keep(bytes);
}

void NearMissFinder::keepShort(std::string_view bytes) {
  const size_t keep = std::min(keptLen_, kKept - bytes.size());
  std::memmove(kept_.data(), kept_.data() + keptLen_ - keep, keep);
  std::memcpy(kept_.data() + keep, bytes.data(), bytes.size());
  keptLen_ = keep + bytes.size();
}

bool NearMissFinder::endLine() {
  const bool found = found_;
  found_ = false;
  keptLen_ = 0;
  return found;
}

}  // namespace orvenna
