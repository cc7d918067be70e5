# Build settings: the launcher's display name, its build identifier and the base address of every
# outside service. Each is a cache variable with the real public default, so a build can point
# any of them elsewhere (-DLAUNCHER_...=...). Tests pass addresses of loopback servers at run time.
set(LAUNCHER_DISPLAY_NAME "Sorvel Launcher" CACHE STRING "Display name of the launcher")
set(LAUNCHER_BUILD_ID "" CACHE STRING "Build identifier compared with the update service (empty: the source revision)")
set(LAUNCHER_SERVICE_BASE_URL "https://launcher.sorvel.net" CACHE STRING "Base address of the launcher service")
set(LAUNCHER_LIBRARIES_BASE_URL "https://libraries.minecraft.net/" CACHE STRING "Official library repository (ends with /)")
set(LAUNCHER_RESOURCES_BASE_URL "https://resources.download.minecraft.net" CACHE STRING "Official asset object store (no trailing /)")
set(LAUNCHER_AUTHLIB_INJECTOR_URL "https://github.com/yushijinhun/authlib-injector/releases/download/v1.2.5/authlib-injector-1.2.5.jar" CACHE STRING "Release address of the authentication agent jar")
set(LAUNCHER_AUTHLIB_INJECTOR_SHA1 "1eca6aa7faf7ac6e3211862afa6e43fe2eedd07b" CACHE STRING "SHA-1 of the authentication agent jar")
set(LAUNCHER_VERSION_MANIFEST_URL "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json" CACHE STRING "Official game version list")
set(LAUNCHER_MSA_AUTH_URL "https://login.live.com" CACHE STRING "Microsoft account service (device code and token endpoints)")
set(LAUNCHER_MSA_CLIENT_ID "00000000441cc96b" CACHE STRING "Public OAuth client id at the Microsoft account service")
set(LAUNCHER_XBOX_USER_AUTH_URL "https://user.auth.xboxlive.com" CACHE STRING "Xbox Live user authentication")
set(LAUNCHER_XBOX_XSTS_URL "https://xsts.auth.xboxlive.com" CACHE STRING "Xbox Live security token service (XSTS)")
set(LAUNCHER_XBOX_SCOPE "service::user.auth.xboxlive.com::MBI_SSL" CACHE STRING "OAuth scope of the Microsoft sign-in")
set(LAUNCHER_XBOX_SITE_NAME "user.auth.xboxlive.com" CACHE STRING "Site name of the Xbox Live user authentication")
set(LAUNCHER_XBOX_RELYING_PARTY "http://auth.xboxlive.com" CACHE STRING "Relying party of the Xbox Live user token")
set(LAUNCHER_MINECRAFT_SERVICES_URL "https://api.minecraftservices.com" CACHE STRING "Minecraft services (login and profile)")
set(LAUNCHER_MINECRAFT_RELYING_PARTY "rp://api.minecraftservices.com/" CACHE STRING "Relying party of the XSTS token")
set(LAUNCHER_ELYBY_URL "https://account.ely.by" CACHE STRING "elyby account service (no trailing /)")
set(LAUNCHER_ELYBY_SITE_ROOT "https://ely.by/" CACHE STRING "elyby site root handed to the authentication agent (ends with /)")
set(LAUNCHER_ELYBY_DISPLAY_NAME "Ely.by" CACHE STRING "Display name of the elyby service")
set(LAUNCHER_TELEGRAM_LINK_BASE "https://t.me/" CACHE STRING "Telegram deep-link base, followed by a bot's user name")
set(LAUNCHER_JAVA_PACKAGES_BASE_URL "https://api.azul.com" CACHE STRING "Java package metadata service (scheme and host)")
set(LAUNCHER_FABRIC_META_BASE_URL "https://meta.fabricmc.net" CACHE STRING "Fabric meta service (no trailing /)")
set(LAUNCHER_FORGE_FILES_BASE_URL "https://files.minecraftforge.net" CACHE STRING "Forge files service: promotions and version list (no trailing /)")
set(LAUNCHER_FORGE_MAVEN_BASE_URL "https://maven.minecraftforge.net" CACHE STRING "Forge Maven repository: installers (no trailing /)")
set(LAUNCHER_NEOFORGE_MAVEN_BASE_URL "https://maven.neoforged.net" CACHE STRING "NeoForge Maven repository: version list and installers (no trailing /)")
# Every request's time limits: connecting, and the floor a peer's average pace must keep over each
# window; and the whole-request limits of replies read into memory, by kind.
set(LAUNCHER_HTTP_CONNECT_TIMEOUT_MS 15000 CACHE STRING "Limit on establishing a connection, in milliseconds")
set(LAUNCHER_HTTP_LOW_SPEED_BYTES 1024 CACHE STRING "Bytes a second, on average over each low-speed window, below which a request is stalled")
set(LAUNCHER_HTTP_LOW_SPEED_TIME_MS 30000 CACHE STRING "Length of the low-speed window, in milliseconds")
if(LAUNCHER_HTTP_LOW_SPEED_BYTES STREQUAL "10")  # the former default, still in older build directories' caches
  set_property(CACHE LAUNCHER_HTTP_LOW_SPEED_BYTES PROPERTY VALUE 1024)
endif()
set(LAUNCHER_HTTP_SHORT_REPLY_LIMIT_MS 60000 CACHE STRING "Limit on a whole request for a short text or a sign-in reply, in milliseconds")
set(LAUNCHER_HTTP_DOCUMENT_LIMIT_MS 180000 CACHE STRING "Limit on a whole request for a document or a catalogue, in milliseconds")
set(LAUNCHER_UPDATE_START_LIMIT_MS 30000 CACHE STRING "How long a copy started by a self-update has to show its first frame (milliseconds)")
set(LAUNCHER_UPDATE_STOP_AT "" CACHE STRING "Test builds: the self-update step after which the process kills itself (empty: none)")
set(LAUNCHER_DATA_DIR_LOCK_ERRNO 0 CACHE STRING "Test builds: the error number with which locking the data directory fails (0: none)")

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

# Test builds let the environment replace each setting (a variable named after its cache variable),
# so that tests can point the real program at loopback services. Never on in a release.
option(LAUNCHER_SETTINGS_FROM_ENVIRONMENT "Let environment variables named after the settings replace them (test builds)" OFF)
if(LAUNCHER_SETTINGS_FROM_ENVIRONMENT)
  set(LAUNCHER_SETTING_KIND "inline")
else()
  set(LAUNCHER_SETTING_KIND "constexpr")
endif()

set(LAUNCHER_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_settings.hpp.in ${LAUNCHER_GENERATED_DIR}/build_settings.hpp @ONLY)
