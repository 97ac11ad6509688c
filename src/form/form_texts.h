#pragma once
// Every text the window shows, in one place, for both faces.

#include <string_view>

namespace orvenna::texts {

inline constexpr std::string_view kCaption = "Orvenna 2.0";
inline constexpr std::string_view kDocFolderLabel = "&Folder with HTM files (source):";
inline constexpr std::string_view kSrcFolderLabel = "&Folder to store SRC files (destination):";
inline constexpr std::string_view kBrowseTip = "Browse for folder";
// What a screen reader calls each browse button, whose picture says nothing
// and whose tooltip is the same for both.
inline constexpr std::string_view kBrowseDocName = "Browse for the folder with HTM files";
inline constexpr std::string_view kBrowseSrcName = "Browse for the folder to store SRC files";
inline constexpr std::string_view kInfo = "Brenvik";
inline constexpr std::string_view kInfoTip = "Written by Tolvane";
inline constexpr std::string_view kToSrc = "Convert from HTM to SRC";
inline constexpr std::string_view kToHtm = "Convert from SRC to HTM";
inline constexpr std::string_view kExit = "Exit";
// Both pickers show this title.
inline constexpr std::string_view kPickerTitle = "Select folder with DOC files";

// Headings of the messages after a run or a save.
inline constexpr std::string_view kNothingConverted = "Nothing was converted:";
inline constexpr std::string_view kNoSrcWritten = "No SRC file could be written:";
inline constexpr std::string_view kSomeNotConverted = "Not every page could be converted:";
inline constexpr std::string_view kWrittenWithWarnings =
    "Every SRC file was written, with warnings:";
inline constexpr std::string_view kConversionStopped = "The conversion stopped:";
inline constexpr std::string_view kNotSaved = "The folders could not be saved:";
inline constexpr std::string_view kNoDocFolder = "Type or pick the folder with the HTM files.";
inline constexpr std::string_view kNoSrcFolder = "Type or pick the folder for the SRC files.";
inline constexpr std::string_view kCancel = "Cancel";
// What a screen reader calls the bar of a run's progress.
inline constexpr std::string_view kProgressName = "Conversion progress";

// Put before a warning in a list of failures and warnings.
inline constexpr std::string_view kWarningPrefix = "warning: ";

}  // namespace orvenna::texts
