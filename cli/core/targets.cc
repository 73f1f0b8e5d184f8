#include "cli/core/targets.h"

#include <algorithm>
#include <array>

#include "cli/core/ipv4.h"
#include "cli/core/platform.h"
#include "cli/util/translate.h"

namespace qitong::cli {
namespace {

// Without an ethers database only a MAC address names a machine; the
// messages say so rather than offer what cannot work.
constexpr bool kHostNames = platform::kEthers;
const char* LineForms() {
  return kHostNames ? Tr("MAC [NAME] [ADDRESS[:PORT]] or HOST [ADDRESS[:PORT]]")
                    : "MAC [NAME] [ADDRESS[:PORT]]";
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A word in a message is shown up to here: a file can hold a line of
// megabytes.
constexpr std::size_t kShownBytes = 64;

// Quoted, cut to its first kShownBytes bytes and "..." when longer; never
// in the middle of a UTF-8 sequence.
std::string QuotedShort(std::string_view word) {
  if (word.size() <= kShownBytes) return Quoted(word);
  std::size_t cut = kShownBytes;
  const auto continues = [&](std::size_t at) {
    return (static_cast<unsigned char>(word[at]) & 0xC0) == 0x80;
  };
  for (int back = 0; back < 3 && cut > 0 && continues(cut); ++back) --cut;
  return Quoted(std::string(word.substr(0, cut)) + "...");
}

// `message` with `piece`, quoted or as it is, shown cut.
std::string CutPiece(std::string message, std::string_view piece) {
  if (piece.size() <= kShownBytes) return message;
  for (const std::string& whole : {Quoted(piece), std::string(piece)}) {
    const std::size_t at = message.find(whole);
    if (at != std::string::npos) {
      return message.replace(at, whole.size(), QuotedShort(piece));
    }
  }
  return message;
}

// Windows Notepad's "Unicode" and PowerShell 5's ">" write UTF-16LE with a
// BOM. It is refused, not converted: one text format to keep exact. Without
// a BOM it shows as a NUL in every other byte, which a target file never
// has.
bool IsUtf16(std::string_view contents) {
  if (contents.starts_with("\xFF\xFE") || contents.starts_with("\xFE\xFF")) {
    return true;
  }
  const std::size_t checked =
      std::min<std::size_t>(contents.size(), 64) & ~std::size_t{1};
  if (checked == 0) return false;
  bool little = true;
  bool big = true;
  for (std::size_t i = 0; i < checked; i += 2) {
    little = little && contents[i] != '\0' && contents[i + 1] == '\0';
    big = big && contents[i] == '\0' && contents[i + 1] != '\0';
  }
  return little || big;
}

// A line has three words at most; a fourth is kept only to be reported.
struct Words {
  std::array<std::string_view, 4> word;
  std::size_t count = 0;
};

Words SplitWords(std::string_view line) {
  Words words;
  std::size_t pos = 0;
  while (pos < line.size() && words.count < words.word.size()) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos == line.size() || line[pos] == '#') break;
    const std::size_t start = pos;
    while (pos < line.size() && !IsBlank(line[pos])) ++pos;
    words.word[words.count++] = line.substr(start, pos - start);
  }
  return words;
}

bool LooksLikeDestination(std::string_view word) {
  if (ParseIpv4(word)) return true;
  return word.find(':') != std::string_view::npos && !ParseMac(word);
}

// The rest of a file line after its target; empty when it reads.
std::string ReadLineRest(const Words& words, Target& target) {
  std::size_t first = 1;
  // "MAC 192.0.2.11 192.0.2.255": an address in the name column, as a host
  // without a name is listed, when a destination follows; "MAC ADDRESS"
  // alone keeps meaning the destination.
  if (target.mac && words.count == 3 && ParseIpv4(words.word[1]) &&
      LooksLikeDestination(words.word[2])) {
    target.name = std::string(words.word[1]);
    first = 2;
  }
  for (std::size_t i = first; i < words.count; ++i) {
    const std::string_view word = words.word[i];
    if (!target.destination && LooksLikeDestination(word)) {
      Result<HostPort> destination = ParseHostPort(word, Tr("destination"));
      if (!destination) {
        const std::size_t colon = word.rfind(':');
        return CutPiece(
            CutPiece(destination.error(), word),
            colon == std::string_view::npos ? "" : word.substr(colon + 1));
      }
      target.destination = std::move(*destination);
    } else if (target.mac && target.name.empty() && !target.destination &&
               IsHostName(word)) {
      target.name = std::string(word);
    } else {
      return Format(Tr("unexpected {0} (a line is {1})"), QuotedShort(word),
                    LineForms());
    }
  }
  return {};
}

}  // namespace

std::string Origin(const TargetList& list, const Target& target) {
  if (list.source.empty()) {
    return Format(Tr("argument {0}"), target.position);
  }
  return list.source + ":" + std::to_string(target.position);
}

Result<Target> ReadTarget(std::string_view text) {
  Target target;
  target.mac = ParseMac(text);
  if (target.mac) return target;
  if (IsHostName(text)) {
    if (!kHostNames) {
      return Fail(Format(Tr("{0} is not a MAC address, and Windows has no "
                            "/etc/ethers to look names up in; give the MAC "
                            "address"),
                         QuotedShort(text)));
    }
    target.host = std::string(text);
    return target;
  }
  return Fail(
      kHostNames
          ? Format(Tr("{0} is not a MAC address ({1}) or a host name to look "
                      "up in /etc/ethers"),
                   QuotedShort(text), MacForms())
          : Format(Tr("{0} is not a MAC address ({1})"), QuotedShort(text),
                   MacForms()));
}

TargetList ReadTargetArguments(const std::vector<std::string>& arguments) {
  TargetList list;
  list.targets.reserve(arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    Result<Target> target = ReadTarget(arguments[i]);
    if (!target) {
      list.errors.push_back(target.error());
      continue;
    }
    target->position = i + 1;
    list.targets.push_back(std::move(*target));
  }
  return list;
}

TargetList ReadTargetFile(std::string_view contents, std::string_view file_name,
                          FileHosts hosts) {
  TargetList list;
  list.source = std::string(file_name);
  if (IsUtf16(contents)) {
    list.errors.push_back(list.source + ": " +
                          Tr("the file is UTF-16 text; save it as UTF-8"));
    return list;
  }
  if (contents.starts_with("\xEF\xBB\xBF")) contents.remove_prefix(3);
  std::size_t hidden = 0;
  std::size_t line_number = 0;
  std::size_t pos = 0;
  while (pos < contents.size()) {
    std::size_t end = contents.find('\n', pos);
    if (end == std::string_view::npos) end = contents.size();
    const std::string_view line = contents.substr(pos, end - pos);
    pos = end + 1;
    ++line_number;
    const Words words = SplitWords(line);
    if (words.count == 0) continue;

    Result<Target> target = ReadTarget(words.word[0]);
    if (!target && hosts == FileHosts::kAddressHosts &&
        ParseIpv4(words.word[0])) {
      target = Target();
      target->host = std::string(words.word[0]);
    }
    std::string error = target ? ReadLineRest(words, *target) : target.error();
    if (!error.empty()) {
      if (list.errors.size() < kMaxFileErrorsShown) {
        list.errors.push_back(list.source + ":" + std::to_string(line_number) +
                              ": " + error);
      } else {
        ++hidden;
      }
      continue;
    }
    target->position = line_number;
    list.targets.push_back(std::move(*target));
  }
  if (hidden > 0) {
    list.errors.push_back(list.source + ": " +
                          Format(TrN("{0} more error not shown",
                                     "{0} more errors not shown", hidden),
                                 hidden));
  }
  return list;
}

Result<std::string> TargetFileText(Result<std::string> read,
                                   std::string_view shown_name) {
  if (!read) return read;
  if (read->size() > kMaxTargetFileBytes) {
    return Fail(Format(Tr("{0} is larger than {1} MiB, too large for a list "
                          "of targets"),
                       shown_name, kMaxTargetFileBytes >> 20));
  }
  return read;
}

}  // namespace qitong::cli
