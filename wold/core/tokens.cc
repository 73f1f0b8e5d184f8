/*
 * Reads, checks and rewrites the token file, and hashes, makes and looks up tokens. ReadTokenFile
 * cuts the text with ForEachLine and Words and turns each line into a TokenEntry with ReadLine. It
 * gathers every bad or duplicate line into one failure, so a TokenFile it returns holds only names
 * unique in the file. AddToken and RemoveToken parse the whole file first and refuse to edit one
 * that does not parse. They then edit the original text rather than rebuild it from entries, so
 * comments, blank lines and order survive. Only SHA-256 hashes are stored; the plain token leaves
 * AddToken once, in TokenAdded.
 */
#include "wold/core/tokens.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>

#include "cli/core/parse.h"
#include "cli/util/problems.h"
#include "cli/util/translate.h"

namespace qitong::wold {
namespace {

using cli::Format;
using cli::Quoted;
using cli::Tr;

// Upper bound on a token name's length in bytes, enforced by IsTokenName.
constexpr std::size_t kMaxNameBytes = 64;
constexpr char kHex[] = "0123456789abcdef";

// Newline is not a blank here because ForEachLine has already cut lines at '\n'. Treating '\r' as
// blank makes a file with CRLF endings read the same as one with LF endings.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits at runs of blanks. A '#' ends the line only where a word would start, so "name # note"
// yields one word while "name#note" stays a single word, which ReadLine then refuses as a name. A
// blank or comment-only line yields no words.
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

// Accepts either case, so a hash typed in upper case reads the same; HashHex always writes lower
// case.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two hex digits per byte, high digit first: "0a" becomes 10. Any other length or a non-hex digit
// fails, and earlier bytes of `hash` may already have been overwritten by then.
bool ReadHash(std::string_view text, TokenHash& hash) {
  if (text.size() != hash.size() * 2) return false;
  for (std::size_t i = 0; i < hash.size(); ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    hash[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

// A group or host a scope names: a word of the file, no "=" or "#" to
// confuse its reader.
bool IsScopeWord(std::string_view word) {
  // Also caps a group or host at 255 bytes. Bytes from 0x80 up pass, since after the unsigned cast
  // only values below 0x20 are refused.
  if (word.empty() || word.size() > 255) return false;
  return std::none_of(word.begin(), word.end(), [](char c) {
    return IsBlank(c) || c == '\n' || c == '#' || c == '=' ||
           static_cast<unsigned char>(c) < 0x20;
  });
}

// One line's entry, or why not.
cli::Result<TokenEntry> ReadLine(const std::vector<std::string_view>& words) {
  TokenEntry entry;
  // words[0] exists because ReadTokenFile skips lines with no words before calling here.
  if (!IsTokenName(words[0])) {
    return cli::Fail(Format(
        Tr("{0} is not a token name (1 to 64 letters, digits, '.', '_' or "
           "'-', starting with a letter or digit)"),
        Quoted(words[0])));
  }
  entry.name = std::string(words[0]);
  if (words.size() < 2 || !ReadHash(words[1], entry.hash)) {
    return cli::Fail(
        Format(Tr("token {0} has no SHA-256 (64 hex digits) after its name"),
               Quoted(entry.name)));
  }
  // Options may come in any order and may repeat; a repeated group= or host= is kept twice. A bare
  // "group=" fails IsScopeWord and falls through to the unexpected-word error.
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "read-only") {
      entry.scope.read_only = true;
    } else if (word.starts_with("group=") && IsScopeWord(word.substr(6))) {
      entry.scope.groups.emplace_back(word.substr(6));
    } else if (word.starts_with("host=") && IsScopeWord(word.substr(5))) {
      entry.scope.hosts.emplace_back(word.substr(5));
    } else {
      return cli::Fail(
          Format(Tr("unexpected {0} (a line is NAME SHA256 [group=GROUP]... "
                    "[host=HOST]... [read-only])"),
                 Quoted(word)));
    }
  }
  return entry;
}

// The lines of `contents`, each with its number from 1, for `visit`.
template <typename Visit>
void ForEachLine(std::string_view contents, Visit visit) {
  std::size_t pos = 0;
  std::size_t number = 0;
  while (pos < contents.size()) {
    std::size_t end = contents.find('\n', pos);
    if (end == std::string_view::npos) end = contents.size();
    // Passes each line without its '\n', its number, and the byte range [pos, end + 1) that
    // includes the '\n' when there is one, so callers can copy lines byte for byte. Text ending in
    // '\n' gets no empty last line: for "a\nb\n" the visits are ("a", 1, 0, 2) and ("b", 2, 2, 4).
    visit(contents.substr(pos, end - pos), ++number, pos,
          std::min(end + 1, contents.size()));
    pos = end + 1;
  }
}

}  // namespace

bool Scope::MaySee(const Host& host) const {
  // With neither groups nor hosts, every host is visible. Otherwise a host is visible when either
  // its group or its own name is listed; one match is enough.
  if (groups.empty() && hosts.empty()) return true;
  return std::find(groups.begin(), groups.end(), host.group) != groups.end() ||
         std::find(hosts.begin(), hosts.end(), host.name) != hosts.end();
}

const TokenEntry* TokenFile::Find(std::string_view token) const {
  const TokenHash hash = HashToken(token);
  const TokenEntry* found = nullptr;
  for (const TokenEntry& entry : entries_) {
    const bool same =
        CRYPTO_memcmp(entry.hash.data(), hash.data(), hash.size()) == 0;
    // No branch on the comparison's outcome beyond keeping the entry.
    found = same ? &entry : found;
  }
  return found;
}

const TokenEntry* TokenFile::FindName(std::string_view name) const {
  // A plain comparison with an early exit, unlike Find; names are already shown by ListTokens and
  // in logs. Names are unique in a parsed file, so the first match is the only one.
  for (const TokenEntry& entry : entries_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

TokenHash HashToken(std::string_view token) {
  TokenHash hash{};
  unsigned int size = 0;
  // SHA-256 of a buffer in memory cannot fail short of no memory at all.
  if (EVP_Digest(token.data(), token.size(), hash.data(), &size, EVP_sha256(),
                 nullptr) != 1 ||
      size != hash.size()) {
    // The partial digest is wiped and every byte set to 0xFF, so Find compares against a fixed
    // value rather than leftover bytes.
    OPENSSL_cleanse(hash.data(), hash.size());
    hash.fill(0xFF);  // matches no entry read from a file by chance
  }
  return hash;
}

// Two lower-case hex digits per byte, high nibble first: 0xA7 gives "a7". 32 bytes give 64
// characters, the form ReadHash reads back.
std::string HashHex(const TokenHash& hash) {
  std::string text;
  text.reserve(hash.size() * 2);
  for (std::uint8_t byte : hash) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
  }
  return text;
}

bool IsTokenName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  const auto alnum = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9');
  };
  // The first character is checked alone because '.', '_' and '-' are allowed only after it: "-x"
  // fails and "x-" passes.
  if (!alnum(name[0])) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) {
    return alnum(c) || c == '.' || c == '_' || c == '-';
  });
}

cli::Result<TokenFile> ReadTokenFile(std::string_view contents,
                                     std::string_view file_name) {
  cli::Problems problems;
  std::vector<TokenEntry> entries;
  ForEachLine(contents, [&](std::string_view line, std::size_t number,
                            std::size_t, std::size_t) {
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) return;
    const std::string where =
        std::string(file_name) + ":" + std::to_string(number) + ": ";
    cli::Result<TokenEntry> entry = ReadLine(words);
    if (!entry) {
      problems.Add(where + entry.error());
      return;
    }
    for (const TokenEntry& other : entries) {
      if (other.name == entry->name) {
        problems.Add(where + Format(Tr("token {0} is named already, on line "
                                       "{1}"),
                                    Quoted(entry->name), other.line));
        return;
      }
    }
    // Set only once the entry is kept. RemoveToken matches it against ForEachLine's numbering, so
    // both must count lines the same way.
    entry->line = number;
    entries.push_back(std::move(*entry));
  });
  // Any problem fails the whole file, and every bad line is reported at once rather than only the
  // first.
  if (!problems.empty()) return problems.AsFailure();
  return TokenFile(std::move(entries));
}

cli::Result<std::string> NewToken() {
  // TokenHash serves as a 32-byte buffer here: 256 random bits become the token's 64 hex digits,
  // and the buffer is wiped once the text is made.
  TokenHash bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return cli::Fail(Tr("the system's random source gave no random bytes"));
  }
  std::string token = HashHex(bytes);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return token;
}

std::string TokenLine(const TokenEntry& entry) {
  // Writes groups, then hosts, then read-only, whatever order they were given in; ReadLine reads
  // that order back.
  std::string line = entry.name + " " + HashHex(entry.hash);
  for (const std::string& group : entry.scope.groups) line += " group=" + group;
  for (const std::string& host : entry.scope.hosts) line += " host=" + host;
  if (entry.scope.read_only) line += " read-only";
  return line;
}

cli::Result<TokenAdded> AddToken(std::string_view contents,
                                 std::string_view file_name,
                                 const TokenAddRequest& request) {
  // Only a file that parses is edited, and the file's own problems are returned before the request
  // is even checked.
  cli::Result<TokenFile> file = ReadTokenFile(contents, file_name);
  if (!file) return cli::Fail(file.error());
  cli::Problems problems;
  if (!IsTokenName(request.name)) {
    problems.Add(Format(
        Tr("{0} is not a token name (1 to 64 letters, digits, '.', '_' or "
           "'-', starting with a letter or digit)"),
        Quoted(request.name)));
  } else if (file->FindName(request.name) != nullptr) {
    problems.Add(Format(Tr("{0} has a token already; remove it first"),
                        Quoted(request.name)));
  }
  // Every bad group and host is reported, together with any name problem, in one failure.
  for (const std::string& group : request.groups) {
    if (!IsScopeWord(group)) {
      problems.Add(Format(Tr("{0} cannot be a group's name in the token file"),
                          Quoted(group)));
    }
  }
  for (const std::string& host : request.hosts) {
    if (!IsScopeWord(host)) {
      problems.Add(Format(Tr("{0} cannot be a host's name in the token file"),
                          Quoted(host)));
    }
  }
  if (!problems.empty()) return problems.AsFailure();
  // The token is made only after every check passes, so a refused request never produces or shows
  // a token.
  cli::Result<std::string> token = NewToken();
  if (!token) return cli::Fail(token.error());
  TokenEntry entry;
  entry.name = request.name;
  entry.hash = HashToken(*token);
  entry.scope = {request.groups, request.hosts, request.read_only};
  TokenAdded added;
  added.contents = std::string(contents);
  // A last line without '\n' gets one, so the new entry starts on a line of its own.
  if (!added.contents.empty() && !added.contents.ends_with('\n')) {
    added.contents += '\n';
  }
  // A new or empty file starts with a comment line naming the format.
  if (added.contents.empty()) {
    added.contents =
        "# qitong-wold's tokens: NAME SHA256 [group=GROUP]... [host=HOST]... "
        "[read-only]\n";
  }
  added.contents += TokenLine(entry) + "\n";
  added.token = std::move(*token);
  return added;
}

cli::Result<std::string> RemoveToken(std::string_view contents,
                                     std::string_view file_name,
                                     std::string_view name) {
  cli::Result<TokenFile> file = ReadTokenFile(contents, file_name);
  if (!file) return cli::Fail(file.error());
  // Names were checked unique when the file was read, so at most one line is removed.
  const TokenEntry* entry = file->FindName(name);
  if (entry == nullptr) {
    return cli::Fail(Format(Tr("there is no token named {0} in {1}"),
                            Quoted(name), std::string(file_name)));
  }
  std::string kept;
  ForEachLine(contents, [&](std::string_view line, std::size_t number,
                            std::size_t begin, std::size_t end) {
    if (number != entry->line) kept += contents.substr(begin, end - begin);
    static_cast<void>(line);
  });
  return kept;
}

std::vector<std::string> ListTokens(const TokenFile& file) {
  std::vector<std::string> lines;
  // For example, token ci with group lab and read-only gives "ci", a tab, then "group lab,
  // read-only"; a token with no groups or hosts gives "every host" after the tab.
  for (const TokenEntry& entry : file.entries()) {
    std::string scope;
    const auto add = [&](const std::string& piece) {
      scope += (scope.empty() ? "" : ", ") + piece;
    };
    for (const std::string& group : entry.scope.groups) {
      add(Format(Tr("group {0}"), group));
    }
    for (const std::string& host : entry.scope.hosts) {
      add(Format(Tr("host {0}"), host));
    }
    if (entry.scope.groups.empty() && entry.scope.hosts.empty()) {
      add(Tr("every host"));
    }
    if (entry.scope.read_only) add(Tr("read-only"));
    lines.push_back(entry.name + "\t" + scope);
  }
  return lines;
}

}  // namespace qitong::wold
