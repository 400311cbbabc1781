# Sanitizer and fuzzing builds.
#
#   -DFALVORET_SANITIZE=address,undefined   ASan + UBSan (LeakSanitizer included)
#   -DFALVORET_SANITIZE=thread              TSan
#   -DFALVORET_FUZZ=ON                      libFuzzer harnesses in fuzz/
#
# Both need clang (CC=clang CXX=clang++). The flags go on everything the
# project builds, library, tests and hosts alike, so that a report can come
# from any frame of ours; OpenCV itself stays uninstrumented.

set(FALVORET_SANITIZE "" CACHE STRING
    "Comma-separated sanitizers to build with (e.g. address,undefined or thread)")
option(FALVORET_FUZZ "Build the libFuzzer harnesses (clang only)" OFF)

set(FALVORET_SANITIZED OFF)
if(FALVORET_SANITIZE OR FALVORET_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "FALVORET_SANITIZE and FALVORET_FUZZ need clang: "
                        "configure with CC=clang CXX=clang++")
  endif()
endif()

if(FALVORET_SANITIZE)
  set(FALVORET_SANITIZED ON)
  # Every report is fatal, so that a run with one cannot pass.
  set(_fv_san_flags -fsanitize=${FALVORET_SANITIZE} -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -g)
  if(FALVORET_SANITIZE MATCHES "undefined")
    # The vptr and function checks need the C++ half of the UBSan runtime,
    # which plain-C hosts (the sample, the dlopen host, the C reference) do
    # not link; the rest of UBSan stays on.
    list(APPEND _fv_san_flags -fno-sanitize=vptr,function)
  endif()
  add_compile_options(${_fv_san_flags})
  add_link_options(-fsanitize=${FALVORET_SANITIZE})
endif()

if(FALVORET_FUZZ)
  set(FALVORET_SANITIZED ON)
  # Coverage feedback from the library's own code, not only from the harness.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
