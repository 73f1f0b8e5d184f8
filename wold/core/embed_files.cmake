# Writes OUTPUT, a C++ file defining assets.h's PageFiles() and
# OpenApiDocument(), from the files PAGE_FILES ("|"-separated, relative to
# PAGE_DIR) and OPENAPI. Run as `cmake -P`, at build time, so that an
# edited file is built in again; nothing beyond CMake is needed.

# Each byte as a "\xNN" escape: one literal, whatever the file holds.
function(escaped path out)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "(..)" "\\\\x\\1" literal "${hex}")
  string(LENGTH "${hex}" digits)
  math(EXPR bytes "${digits} / 2")
  set(${out} "${literal}" PARENT_SCOPE)
  set(${out}_size ${bytes} PARENT_SCOPE)
endfunction()

function(content_type name out)
  string(TOLOWER "${name}" lower)
  set(type "application/octet-stream")
  if(lower MATCHES "\\.html?$")
    set(type "text/html; charset=utf-8")
  elseif(lower MATCHES "\\.m?js$")
    set(type "text/javascript; charset=utf-8")
  elseif(lower MATCHES "\\.css$")
    set(type "text/css; charset=utf-8")
  elseif(lower MATCHES "\\.svg$")
    set(type "image/svg+xml")
  elseif(lower MATCHES "\\.png$")
    set(type "image/png")
  elseif(lower MATCHES "\\.ico$")
    set(type "image/x-icon")
  elseif(lower MATCHES "\\.json$")
    set(type "application/json")
  elseif(lower MATCHES "\\.webmanifest$")
    set(type "application/manifest+json")
  elseif(lower MATCHES "\\.txt$")
    set(type "text/plain; charset=utf-8")
  elseif(lower MATCHES "\\.woff2$")
    set(type "font/woff2")
  endif()
  set(${out} "${type}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" PAGE_FILES "${PAGE_FILES}")
set(text "// Made by wold/core/embed_files.cmake; edit the files it reads.\n")
string(APPEND text "#include \"wold/core/assets.h\"\n\n")
string(APPEND text "namespace qitong::wold {\nnamespace {\n\n")
set(table "")
set(index 0)
foreach(name IN LISTS PAGE_FILES)
  # The name goes into the source as it is.
  if(NOT name MATCHES "^[A-Za-z0-9._/-]+$")
    message(FATAL_ERROR "wold/page/${name}: a page file's name is letters, "
                        "digits, '.', '_', '-' and '/' only")
  endif()
  escaped("${PAGE_DIR}/${name}" literal)
  content_type("${name}" type)
  string(APPEND text "constexpr char kPage${index}[] = \"${literal}\";\n")
  string(APPEND table "    {\"${name}\", \"${type}\", "
                      "{kPage${index}, ${literal_size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
escaped("${OPENAPI}" openapi)
string(APPEND text "constexpr char kOpenApi[] = \"${openapi}\";\n")
if(index EQUAL 0)
  string(APPEND text "\n}  // namespace\n\n"
         "std::span<const StaticFile> PageFiles() { return {}; }\n")
else()
  string(APPEND text "\nconstexpr StaticFile kPageFiles[] = {\n${table}};\n\n"
         "}  // namespace\n\n"
         "std::span<const StaticFile> PageFiles() { return kPageFiles; }\n")
endif()
string(APPEND text "\nstd::string_view OpenApiDocument() {\n"
       "  return {kOpenApi, ${openapi_size}};\n}\n\n"
       "}  // namespace qitong::wold\n")

# Written only when it changed, so that nothing rebuilds for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
