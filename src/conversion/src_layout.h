#pragma once
// The SRC file layout: the line prefix, the fixed lines and the section table.

#include <array>
#include <span>
#include <string_view>

namespace modKernel {

// Wraps every page line in an SRC file. It never changes, so it is a constant
// rather than a value assigned at start.
inline constexpr std::string_view strWrFilePrefix = "$WRFILE \"QVZ_Documentation.htm\" ";
static_assert(strWrFilePrefix.size() == 32);

}  // namespace modKernel

namespace orvenna {

inline constexpr std::string_view kBanner =
    "; ============================================================";
static_assert(kBanner.size() == 62);
inline constexpr std::string_view kSpacer = ";";
inline constexpr std::string_view kEndDirective = "$endif";
inline constexpr std::string_view kLineEnd = "\r\n";

// Placeholder rewrites applied to every page line, first the name token, then
// the ref token on the result.
inline constexpr std::string_view kNameToken = "@@&amp;name@@";
inline constexpr std::string_view kNameReplacement = "@&name@";
inline constexpr std::string_view kRefToken = "@@&amp;ref@@";
inline constexpr std::string_view kRefReplacement = "@&ref@";

struct Section {
  std::string_view name;        // shown in reports
  std::string_view pageEnding;  // upper-case ending of the page's name
  std::string_view title;
  std::span<const std::string_view> opening;
  std::span<const std::string_view> closing;
};

inline constexpr std::array<std::string_view, 1> kHdlogOpening{"$if adj_HDLogKB > 0"};
inline constexpr std::array<std::string_view, 1> kAlarmOpening{"$if adj_AlmIdx > 0"};
inline constexpr std::array<std::string_view, 2> kBacnetOpening{"$if UseBACnet > 0",
                                                                "$if adj_BACnet > 0"};
inline constexpr std::array<std::string_view, 1> kOneEnd{kEndDirective};
inline constexpr std::array<std::string_view, 2> kTwoEnds{kEndDirective, kEndDirective};

// In the order in which the sections stand in an SRC file. The first one, the
// general section, is always present and has no directive lines.
inline constexpr std::array<Section, 4> kSections{{
    {"general", "_MAIN.HTM", ";  General description", {}, {}},
    {"historic data", "_HDLOG.HTM", ";  Include historic data descriprion if enabled",
     kHdlogOpening, kOneEnd},
    {"alarming", "_ALARM.HTM", ";  Include alarming descriprion if enabled", kAlarmOpening,
     kOneEnd},
    {"BACnet", "_BACNET.HTM", ";  Include BACnet descriprion if enabled", kBacnetOpening, kTwoEnds},
}};

inline constexpr std::string_view kSrcEnding = ".SRC";
inline constexpr std::string_view kHtmEnding = ".HTM";

}  // namespace orvenna
