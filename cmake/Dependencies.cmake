# Every library comes from Debian's packages (scripts/install-deps.sh installs them).
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
find_package(pugixml REQUIRED)
find_package(glfw3 3.3 REQUIRED)
find_package(OpenGL REQUIRED)
find_package(Boost 1.81 REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)

# stb: Debian builds the single-file libraries into one library (ImGui's font packing uses it too).
find_path(STB_INCLUDE_DIR stb_image_write.h PATH_SUFFIXES stb REQUIRED)
find_library(STB_LIBRARY stb REQUIRED)
add_library(stb::stb UNKNOWN IMPORTED)
set_target_properties(stb::stb PROPERTIES
  IMPORTED_LOCATION ${STB_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${STB_INCLUDE_DIR})

# Dear ImGui: Debian ships one static archive that holds the core and the GLFW and OpenGL 3 backends.
find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
find_library(IMGUI_LIBRARY imgui REQUIRED)
add_library(imgui::imgui STATIC IMPORTED)
set_target_properties(imgui::imgui PROPERTIES
  IMPORTED_LOCATION ${IMGUI_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES "${IMGUI_INCLUDE_DIR};${IMGUI_INCLUDE_DIR}/backends"
  INTERFACE_LINK_LIBRARIES "glfw;OpenGL::GL;stb::stb;${CMAKE_DL_LIBS}")

if(LAUNCHER_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # Java for the tests: the machine's runtime, javac and jar for test programs and jars, jlink for a
  # small runtime.
  find_package(Java 17 REQUIRED COMPONENTS Runtime Development)
  find_program(JLINK_EXECUTABLE jlink REQUIRED)
  find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
endif()
if(LAUNCHER_BUILD_TESTS OR LAUNCHER_BUILD_BENCH)
  # Loopback servers for tests and benchmarks. Debian builds cpp-httplib as a shared library;
  # its compile flags (pkg-config) must match the header's.
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
