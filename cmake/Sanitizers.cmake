if(LAUNCHER_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_san})
  add_link_options(${_san})
  # The sanitizer build is what the tests run, so it is optimised like a release: some faults show
  # only when the compiler optimises. It keeps its build type's assertions (Debug: NDEBUG unset).
  set(LAUNCHER_SANITIZE_OPTIMIZATION "-O1" CACHE STRING "Optimisation level of the sanitizer build (-O0 to debug it step by step)")
  add_compile_options(${LAUNCHER_SANITIZE_OPTIMIZATION})
  # Optimised with AddressSanitizer, g++ 12 warns of members of the standard library's regex and
  # function objects "maybe used uninitialized": its instrumentation misleads that analysis.
  add_compile_options(-Wno-maybe-uninitialized)
endif()

if(LAUNCHER_FUZZ)
  # Instrument the libraries the fuzz targets link, without libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
