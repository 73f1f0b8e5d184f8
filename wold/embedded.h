// What the program carries inside it: the page's files (wold/page/) and
// the API's OpenAPI document, made into a source file at build time by
// wold/embed.cmake.
#ifndef QITONG_WOLD_EMBEDDED_H_
#define QITONG_WOLD_EMBEDDED_H_

#include <span>
#include <string_view>

#include "wold/core/wake_service.h"

namespace qitong::wold {

std::span<const StaticFile> PageFiles();
std::string_view OpenApiDocument();

}  // namespace qitong::wold

#endif  // QITONG_WOLD_EMBEDDED_H_
