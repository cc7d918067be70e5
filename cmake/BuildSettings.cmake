# Build settings: the launcher's display name, its build identifier and the base address of every
# outside service. Each is a cache variable with the real public default, so a build can point
# any of them elsewhere (-DLAUNCHER_...=...). Tests pass addresses of loopback servers at run time.
set(LAUNCHER_DISPLAY_NAME "Sorvel Launcher" CACHE STRING "Display name of the launcher")
set(LAUNCHER_BUILD_ID "" CACHE STRING "Build identifier compared with the update service (empty: the source revision)")
set(LAUNCHER_SERVICE_BASE_URL "https://launcher.sorvel.net" CACHE STRING "Base address of the launcher service")
set(LAUNCHER_LIBRARIES_BASE_URL "https://libraries.minecraft.net/" CACHE STRING "Official library repository (ends with /)")
set(LAUNCHER_RESOURCES_BASE_URL "https://resources.download.minecraft.net" CACHE STRING "Official asset object store (no trailing /)")
set(LAUNCHER_VERSION_MANIFEST_URL "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json" CACHE STRING "Official game version list")
set(LAUNCHER_FABRIC_META_BASE_URL "https://meta.fabricmc.net" CACHE STRING "Fabric meta service (no trailing /)")
set(LAUNCHER_FORGE_FILES_BASE_URL "https://files.minecraftforge.net" CACHE STRING "Forge files service: promotions and version list (no trailing /)")
set(LAUNCHER_FORGE_MAVEN_BASE_URL "https://maven.minecraftforge.net" CACHE STRING "Forge Maven repository: installers (no trailing /)")
set(LAUNCHER_NEOFORGE_MAVEN_BASE_URL "https://maven.neoforged.net" CACHE STRING "NeoForge Maven repository: version list and installers (no trailing /)")

# The build identifier: 40 lower-case hexadecimal digits, the source revision at configure time
# unless LAUNCHER_BUILD_ID pins one. Without git (or outside a checkout) it is 40 zeros, an
# identifier no published build carries, so such a build counts as outdated and offers the update.
function(launcher_is_build_id value out)
  string(LENGTH "${value}" length)
  if(value MATCHES "^[0-9a-f]+$" AND length EQUAL 40)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

if(LAUNCHER_BUILD_ID STREQUAL "dev")  # the former default, still in older build directories' caches
  set_property(CACHE LAUNCHER_BUILD_ID PROPERTY VALUE "")
endif()
if(LAUNCHER_BUILD_ID)
  launcher_is_build_id("${LAUNCHER_BUILD_ID}" valid)
  if(NOT valid)
    message(FATAL_ERROR "LAUNCHER_BUILD_ID must be 40 lower-case hexadecimal digits, not \"${LAUNCHER_BUILD_ID}\"")
  endif()
  set(LAUNCHER_RESOLVED_BUILD_ID ${LAUNCHER_BUILD_ID})
else()
  set(revision "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    # The checkout may belong to another user (CI runs as root); reading its revision is harmless.
    execute_process(COMMAND ${GIT_EXECUTABLE} -c safe.directory=* rev-parse HEAD
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  launcher_is_build_id("${revision}" valid)
  if(valid)
    set(LAUNCHER_RESOLVED_BUILD_ID ${revision})
  else()
    message(STATUS "No source revision found: the build identifier is 40 zeros")
    string(REPEAT "0" 40 LAUNCHER_RESOLVED_BUILD_ID)
  endif()
endif()

set(LAUNCHER_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_settings.hpp.in ${LAUNCHER_GENERATED_DIR}/build_settings.hpp @ONLY)
