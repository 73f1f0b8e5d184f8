// scan's reverse lookups of the hosts it found, on a pool of threads.
// Written once for both platforms (name_lookups.cc: getnameinfo on both).
#ifndef QITONG_CLI_SYS_NAME_LOOKUPS_H_
#define QITONG_CLI_SYS_NAME_LOOKUPS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "cli/sys/thread_pool.h"
#include "wake/non_copyable.h"

namespace qitong::cli::sys {

// Reverse lookups of the hosts found (/etc/hosts, DNS), begun as each is
// found, on a small pool of threads (thread_pool.h) so that one slow answer
// holds up none of the rest. Whatever is unanswered when the object goes is
// left.
class NameLookups : private NonCopyable {
 public:
  NameLookups();
  ~NameLookups();

  // Each address is looked up once, however often it is added.
  void Add(std::uint32_t address);
  // The names found, once every address added is answered or `wait_ms`
  // has passed; an address without a name is not in it.
  std::map<std::uint32_t, std::string> Collect(int wait_ms);

 private:
  std::shared_ptr<struct NameLookupState> state_;
  std::unique_ptr<ThreadPool> pool_;
};

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_NAME_LOOKUPS_H_
