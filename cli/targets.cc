/*
 * Turns target descriptions into Target records, either from command-line arguments or from a text
 * file with one target per line. Each word is checked with the shared parsers for MAC addresses,
 * host names and host:port destinations. Every record carries an origin ("argument 2", "file:5")
 * for messages. Bad entries become error texts, and the remaining entries are still read.
 */
#include "cli/targets.h"

namespace qitong::cli {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits on spaces, tabs and CR, so CR LF files split cleanly. A '#' at the start of a word ends
// the line; a '#' inside a word does not.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos == line.size() || line[pos] == '#') break;
    const std::size_t start = pos;
    while (pos < line.size() && !IsBlank(line[pos])) ++pos;
    words.push_back(line.substr(start, pos - start));
  }
  return words;
}

// An IPv4 literal, or any word with a colon that is not a MAC address, e.g. "host:9", while
// "01:23:45:67:89:ab" is not one.
bool LooksLikeDestination(std::string_view word) {
  if (ParseIpv4(word)) return true;
  const std::size_t colon = word.rfind(':');
  return colon != std::string_view::npos && !ParseMac(word);
}

}  // namespace

Parsed<Target> ReadTarget(std::string_view text) {
  Target target;
  target.text = std::string(text);
  target.mac = ParseMac(text);
  if (target.mac || IsHostName(text)) return Parsed<Target>::Ok(target);
  return Parsed<Target>::Fail(Quoted(text) + " is not a MAC address (" +
                              std::string(kMacForms) +
                              ") or a host name to look up in /etc/ethers");
}

TargetList ReadTargetArguments(const std::vector<std::string>& arguments) {
  TargetList list;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    Parsed<Target> target = ReadTarget(arguments[i]);
    if (!target) {
      list.errors.push_back(target.error);
      continue;
    }
    // Origins count from 1.
    target.value->origin = "argument " + std::to_string(i + 1);
    list.targets.push_back(std::move(*target.value));
  }
  return list;
}

TargetList ReadTargetFile(std::string_view contents,
                          std::string_view file_name) {
  TargetList list;
  std::size_t line_number = 0;
  std::size_t pos = 0;
  // The last line needs no newline, and pos then passes the end and stops the loop.
  while (pos < contents.size()) {
    std::size_t end = contents.find('\n', pos);
    if (end == std::string_view::npos) end = contents.size();
    const std::string_view line = contents.substr(pos, end - pos);
    pos = end + 1;
    ++line_number;
    const std::string where =
        std::string(file_name) + ":" + std::to_string(line_number);
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;

    Parsed<Target> target = ReadTarget(words[0]);
    if (!target) {
      list.errors.push_back(where + ": " + target.error);
      continue;
    }
    target.value->origin = where;
    std::string error;
    for (std::size_t i = 1; i < words.size() && error.empty(); ++i) {
      const std::string_view word = words[i];
      if (!target.value->destination && LooksLikeDestination(word)) {
        Parsed<HostPort> destination = ParseHostPort(word, "destination");
        if (destination) {
          target.value->destination = std::move(destination.value);
        } else {
          error = destination.error;
        }
      } else if (target.value->mac && target.value->name.empty() &&
                 !target.value->destination && IsHostName(word)) {
        target.value->name = std::string(word);
      } else {
        error = "unexpected " + Quoted(word) +
                " (a line is MAC [NAME] [ADDRESS[:PORT]] or "
                "HOST [ADDRESS[:PORT]])";
      }
    }
    if (!error.empty()) {
      list.errors.push_back(where + ": " + error);
      continue;
    }
    list.targets.push_back(std::move(*target.value));
  }
  return list;
}

}  // namespace qitong::cli
