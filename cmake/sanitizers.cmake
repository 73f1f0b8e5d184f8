# AddressSanitizer and UndefinedBehaviorSanitizer, halting on the first
# report: the sanitize and fuzz presets set QITONG_SANITIZE. The build reads
# the option, never the flags, to decide what differs under the sanitizers
# (the static C++ run time, the tests that cannot run under them).
option(QITONG_SANITIZE "Build with ASan and UBSan, halting on the first report"
       OFF)

if(QITONG_SANITIZE)
  string(APPEND CMAKE_CXX_FLAGS
         " -fsanitize=address,undefined -fno-sanitize-recover=all"
         " -fno-omit-frame-pointer")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -fsanitize=address,undefined")
  string(STRIP "${CMAKE_EXE_LINKER_FLAGS}" CMAKE_EXE_LINKER_FLAGS)
endif()
