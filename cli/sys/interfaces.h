// The system's interfaces: listed, found by the name an option gives, and
// watched. One implementation per platform: interfaces_posix.cc,
// interfaces_win32.cc.
#ifndef QITONG_CLI_SYS_INTERFACES_H_
#define QITONG_CLI_SYS_INTERFACES_H_

#include <string_view>
#include <vector>

#include "cli/core/interface.h"
#include "cli/util/result.h"
#include "cli/util/translate.h"

namespace qitong::cli::sys {

// Every interface the system lists, up or down, in its order.
Result<std::vector<ListedInterface>> ListInterfaces();

// The interface `option` names (see ChooseInterface).
inline Result<Interface> FindInterface(std::string_view name,
                                       std::string_view option) {
  Result<std::vector<ListedInterface>> list = ListInterfaces();
  if (!list) {
    return Fail(option.empty() ? list.error()
                               : Format(Tr("{0}: {1}"), option, list.error()));
  }
  return ChooseInterface(*list, name, option);
}

enum class LinkState { kUp, kDown, kGone };
// Whether the chosen interface is still there (by its index, so a rename
// keeps it) and up, with a carrier where it has one.
LinkState StateOf(const Interface& chosen);

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_INTERFACES_H_
