#include "dependency_file.h"

#include <cstdio>

namespace orvenna {
namespace {

// Bytes that make and ninja both take as part of a name, as they are.
bool IsPlain(unsigned char c) {
  if (c >= 0x80) return true;  // UTF-8 and other bytes of names outside ASCII
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '(':
    case ')':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case '@':
    case ']':
    case '_':
    case '{':
    case '}':
    case '~':
      return true;
    default:
      return false;
  }
}

// How a refused byte is named in a failure: printable ones as themselves.
std::string ByteName(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte > ' ' && byte < 0x7F) return std::string("'") + c + "'";
  if (c == ' ') return "a space";
  char text[16];
  std::snprintf(text, sizeof text, "byte 0x%02X", byte);
  return text;
}

// Whether make reads `path` as "ARCHIVE(MEMBER)", a member of an archive.
bool ReadAsArchiveMember(std::string_view path) {
  return path.ends_with(')') && path.find('(') != std::string_view::npos;
}

}  // namespace

bool AppendDependencyPath(std::string& out, std::string_view path, bool slashSeparators,
                          char& refused) {
  // make reads a name that starts with '~' as a home folder ("~" or
  // "~user"), and "NAME(MEMBER)" as a member of an archive; neither can be
  // escaped in a way that ninja reads back too.
  if (path.starts_with('~')) {
    refused = '~';
    return false;
  }
  if (ReadAsArchiveMember(path)) {
    refused = ')';
    return false;
  }
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    const char next = i + 1 < path.size() ? path[i + 1] : '\0';
    switch (c) {
      case '\\':
        if (slashSeparators) {
          out += '/';
          break;
        }
        // Backslashes are literal except before a space (where they are
        // doubled, see below) and before '#', ':' and '$' or at the end,
        // where the two tools read them differently.
        if (next == '\0' || next == '#' || next == ':' || next == '$') {
          refused = c;
          return false;
        }
        out += c;
        break;
      case ' ': {
        // N backslashes before a space are read as N/2; written 2N+1 they
        // give N backslashes and the space.
        size_t backslashes = 0;
        while (backslashes < i && path[i - 1 - backslashes] == '\\') ++backslashes;
        if (!slashSeparators) out.append(backslashes, '\\');
        out += "\\ ";
        break;
      }
      case '#':
        out += "\\#";
        break;
      case '$':
        out += "$$";
        break;
      case ':':
        // ninja reads a ':' that ends a name as the end of a target.
        if (next == '\0') {
          refused = c;
          return false;
        }
        out += "\\:";
        break;
      case '[':
        // make reads "[...]" as a pattern of names, which may match
        // another file; ninja keeps any backslash that would stop it.
        if (path.find(']', i) != std::string_view::npos) {
          refused = c;
          return false;
        }
        out += c;
        break;
      default:
        if (!IsPlain(static_cast<unsigned char>(c))) {
          refused = c;
          return false;
        }
        out += c;
    }
  }
  return true;
}

Failure DependencyFileText(const std::string& stamp, const std::string& docFolder,
                           const std::vector<std::string>& pages, bool slashSeparators,
                           std::string& text) {
  std::string page;  // each page as written, made once
  // Appends `written`, which names the file at `path`.
  const auto append = [&](std::string& to, std::string_view written, const std::string& path,
                          std::string_view kind) -> Failure {
    char refused = 0;
    if (AppendDependencyPath(to, written, slashSeparators, refused)) return {};
    return Failure{ErrorCode::kOther,
                   std::string(kind) + " cannot be written into a dependency file", path,
                   "make or ninja would not read " + ByteName(refused) + " back as it is"};
  };
  text.clear();
  if (Failure failure = append(text, stamp, stamp, "stamp file name")) return failure;
  text += ": ";
  // A folder such as "Docs (v2)" is named through its "." entry: the same
  // folder to make and ninja alike, and no archive member to make.
  if (Failure failure = append(text, ReadAsArchiveMember(docFolder) ? docFolder + "/." : docFolder,
                               docFolder, "folder name")) {
    return failure;
  }
  std::string targets;
  for (const std::string& path : pages) {
    page.clear();
    if (Failure failure = append(page, path, path, "page name")) return failure;
    text.append(" \\\n  ").append(page);
    targets.append("\n").append(page).append(":\n");
  }
  text += "\n";
  text += targets;
  return {};
}

}  // namespace orvenna
