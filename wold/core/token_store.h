// The token file on disk, and the token command's three subcommands as
// the program calls them: each reads the file, changes it or not, and
// gives back what to print; none prints.
//
// Written files are mode 0600, replaced whole (a temporary file in the
// same folder, synced, renamed over the old one), so that a running
// service reads the old file or the new one, never half of one. A file
// that group or others may read or write is refused: it is worth a
// token to whoever can read it, or to whoever can add a line.
#ifndef QITONG_WOLD_CORE_TOKEN_STORE_H_
#define QITONG_WOLD_CORE_TOKEN_STORE_H_

#include <string>
#include <string_view>
#include <vector>

#include "cli/util/result.h"
#include "wold/core/tokens.h"

namespace qitong::wold {

// Where the installed service keeps its tokens.
inline constexpr std::string_view kDefaultTokenFile = "/etc/qitong-wol/tokens";

// A token file is small; anything larger is refused unread.
inline constexpr std::size_t kMaxTokenFileBytes = std::size_t{1} << 20;

enum class Missing { kRefused, kEmpty };

// The file read and checked: its mode, then its lines. A file that is not
// there is a refusal, or (kEmpty, for `token add` and `token list`) a
// file of no tokens.
cli::Result<TokenFile> LoadTokenFile(const std::string& path,
                                     Missing missing = Missing::kRefused);

// `contents` as the whole new file at `path`, mode 0600, atomically.
cli::Result<void> SaveTokenFile(const std::string& path,
                                std::string_view contents);

// qitong-wold token add: the new token, to print alone on standard output.
cli::Result<std::string> RunTokenAdd(const std::string& path,
                                     const TokenAddRequest& request);
// qitong-wold token list: one line a token (ListTokens).
cli::Result<std::vector<std::string>> RunTokenList(const std::string& path);
// qitong-wold token remove NAME.
cli::Result<void> RunTokenRemove(const std::string& path,
                                 std::string_view name);

}  // namespace qitong::wold

#endif  // QITONG_WOLD_CORE_TOKEN_STORE_H_
