// Who may call the service: the token file, the scope each token gives,
// and the tokens themselves. The file holds no token, only its SHA-256;
// a token is found by comparing its hash with every entry's in constant
// time.
//
// The file, one token a line; blank lines and "#" comments are ignored:
//
//   NAME SHA256 [group=GROUP]... [host=HOST]... [read-only]
//
// NAME is 1 to 64 letters, digits, ".", "_" or "-" (starting with a letter
// or digit), unique in the file; SHA256 is the token's hash in 64 hex
// digits. With no group= and no host= the token may see every host;
// otherwise the hosts of those groups and those hosts. read-only: it may
// see them, never wake them.
#ifndef QITONG_WOLD_CORE_TOKENS_H_
#define QITONG_WOLD_CORE_TOKENS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/util/result.h"
#include "wold/core/inventory.h"

namespace qitong::wold {

using TokenHash = std::array<std::uint8_t, 32>;

struct Scope {
  std::vector<std::string> groups;
  std::vector<std::string> hosts;
  bool read_only = false;

  bool MaySee(const Host& host) const;
  bool MayWake(const Host& host) const { return !read_only && MaySee(host); }
  static Scope Everything() { return {}; }
};

struct TokenEntry {
  std::string name;
  TokenHash hash{};
  Scope scope;
  std::size_t line = 0;
};

class TokenFile {
 public:
  TokenFile() = default;
  explicit TokenFile(std::vector<TokenEntry> entries)
      : entries_(std::move(entries)) {}

  const std::vector<TokenEntry>& entries() const { return entries_; }
  // The entry whose hash is the token's, or null. Every entry's hash is
  // compared whole, whichever matches: the time taken says nothing of the
  // token.
  const TokenEntry* Find(std::string_view token) const;
  const TokenEntry* FindName(std::string_view name) const;

 private:
  std::vector<TokenEntry> entries_;
};

TokenHash HashToken(std::string_view token);
std::string HashHex(const TokenHash& hash);

// Every problem, one line each, "FILE:LINE: ...".
cli::Result<TokenFile> ReadTokenFile(std::string_view contents,
                                     std::string_view file_name);

// 1 to 64 of [A-Za-z0-9._-], starting with a letter or digit.
bool IsTokenName(std::string_view name);

// 256 bits from OpenSSL's generator, as 64 lower-case hex digits. Fails
// only when the generator cannot be seeded.
cli::Result<std::string> NewToken();

// The line `token add` writes, "NAME SHA256 group=... read-only".
std::string TokenLine(const TokenEntry& entry);

// The token command's edits of a file's text, kept as it is otherwise
// (comments, order): a line added, a token's line taken out.
struct TokenAddRequest {
  std::string name;
  std::vector<std::string> groups;
  std::vector<std::string> hosts;
  bool read_only = false;
};
struct TokenAdded {
  std::string contents;  // the new file
  std::string token;     // to print once
};
// `contents` is the file as it is (empty when there is none yet).
cli::Result<TokenAdded> AddToken(std::string_view contents,
                                 std::string_view file_name,
                                 const TokenAddRequest& request);
cli::Result<std::string> RemoveToken(std::string_view contents,
                                     std::string_view file_name,
                                     std::string_view name);

// token list's lines, one a token: its name and scope, never a hash.
std::vector<std::string> ListTokens(const TokenFile& file);

}  // namespace qitong::wold

#endif  // QITONG_WOLD_CORE_TOKENS_H_
