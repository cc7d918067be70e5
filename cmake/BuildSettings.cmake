# Build settings: the launcher's display name, its build identifier and the base address of every
# outside service. Each is a cache variable with the real public default, so a build can point
# any of them elsewhere (-DLAUNCHER_...=...). Tests pass addresses of loopback servers at run time.
set(LAUNCHER_DISPLAY_NAME "Sorvel Launcher" CACHE STRING "Display name of the launcher")
set(LAUNCHER_BUILD_ID "dev" CACHE STRING "Build identifier compared with the update service")
set(LAUNCHER_SERVICE_BASE_URL "https://launcher.sorvel.net" CACHE STRING "Base address of the launcher service")
set(LAUNCHER_LIBRARIES_BASE_URL "https://libraries.minecraft.net/" CACHE STRING "Official library repository (ends with /)")
set(LAUNCHER_RESOURCES_BASE_URL "https://resources.download.minecraft.net" CACHE STRING "Official asset object store (no trailing /)")
set(LAUNCHER_VERSION_MANIFEST_URL "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json" CACHE STRING "Official game version list")
set(LAUNCHER_FABRIC_META_BASE_URL "https://meta.fabricmc.net" CACHE STRING "Fabric meta service (no trailing /)")
set(LAUNCHER_FORGE_FILES_BASE_URL "https://files.minecraftforge.net" CACHE STRING "Forge files service: promotions and version list (no trailing /)")
set(LAUNCHER_FORGE_MAVEN_BASE_URL "https://maven.minecraftforge.net" CACHE STRING "Forge Maven repository: installers (no trailing /)")
set(LAUNCHER_NEOFORGE_MAVEN_BASE_URL "https://maven.neoforged.net" CACHE STRING "NeoForge Maven repository: version list and installers (no trailing /)")

set(LAUNCHER_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_settings.hpp.in ${LAUNCHER_GENERATED_DIR}/build_settings.hpp @ONLY)
