// The resource id of the zh_CN catalogue in qitong-wol.exe (RCDATA), for
// the resource script and the code that reads it.
#ifndef QITONG_CLI_WIN32_RESOURCE_IDS_H_
#define QITONG_CLI_WIN32_RESOURCE_IDS_H_

#define QITONG_ZH_CN_CATALOG 101

#ifndef RC_INVOKED
namespace qitong::cli {
constexpr int kZhCnCatalogResource = QITONG_ZH_CN_CATALOG;
}  // namespace qitong::cli
#endif

#endif  // QITONG_CLI_WIN32_RESOURCE_IDS_H_
