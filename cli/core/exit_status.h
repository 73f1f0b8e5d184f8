// The exit statuses every qitong-wol command ends with.
#ifndef QITONG_CLI_CORE_EXIT_STATUS_H_
#define QITONG_CLI_CORE_EXIT_STATUS_H_

namespace qitong::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // a send, a wait or a check failed
inline constexpr int kExitUsage = 2;   // bad options or input; nothing done

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_EXIT_STATUS_H_
