if(LAUNCHER_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_san})
  add_link_options(${_san})
  # The sanitizer build is what the tests run, so it is optimised like a release: some faults show
  # only when the compiler optimises. It keeps its build type's assertions (Debug: NDEBUG unset).
  set(LAUNCHER_SANITIZE_OPTIMIZATION "-O1" CACHE STRING "Optimisation level of the sanitizer build (-O0 to debug it step by step)")
  add_compile_options(${LAUNCHER_SANITIZE_OPTIMIZATION})
endif()

if(LAUNCHER_FUZZ)
  # Instrument the libraries the fuzz targets link, without libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
