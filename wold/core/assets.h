// What qitong-wold serves as it is, built into the program from its
// source tree: the page's files (every file of wold/page/) and the API's
// OpenAPI document (wold/core/openapi.json). Made at build time by
// embed_files.cmake into assets.cc.
#ifndef QITONG_WOLD_CORE_ASSETS_H_
#define QITONG_WOLD_CORE_ASSETS_H_

#include <span>
#include <string_view>

#include "wold/core/wake_service.h"

namespace qitong::wold {

// Each file of wold/page/ by its path there ("index.html", "img/a.svg"),
// with the Content-Type its name gives.
std::span<const StaticFile> PageFiles();

// GET /api/v1/openapi.json's body.
std::string_view OpenApiDocument();

}  // namespace qitong::wold

#endif  // QITONG_WOLD_CORE_ASSETS_H_
