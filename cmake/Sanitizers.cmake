if(TANDREL_SANITIZE)
  set(_tandrel_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(tandrel_common INTERFACE ${_tandrel_san})
  target_link_options(tandrel_common INTERFACE ${_tandrel_san})
endif()

# Data races between workers, the hand-off and the settings store. Qt itself is not built with
# ThreadSanitizer; tsan.supp names what that leaves it unable to see.
if(TANDREL_TSAN)
  if(TANDREL_SANITIZE OR TANDREL_FUZZ)
    message(FATAL_ERROR "TANDREL_TSAN cannot be combined with TANDREL_SANITIZE or TANDREL_FUZZ")
  endif()
  set(_tandrel_tsan -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(tandrel_common INTERFACE ${_tandrel_tsan})
  target_link_options(tandrel_common INTERFACE ${_tandrel_tsan})
endif()

# Every library gets coverage instrumentation for libFuzzer; only the fuzz targets link its main.
if(TANDREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TANDREL_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  set(_tandrel_fuzz_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(tandrel_common INTERFACE -fsanitize=fuzzer-no-link ${_tandrel_fuzz_san})
  target_link_options(tandrel_common INTERFACE ${_tandrel_fuzz_san})
endif()
