# What the Windows build (VELTRUM_BACKEND=win32, cross-built with the toolchain of
# cmake/toolchains/mingw-w64-x86_64.cmake) takes from the build machine, in place of the
# pkg-config and find_package look-ups of the Linux build:
#
# - nlohmann JSON: header-only; the Debian package's headers.
# - ICU: the win-x64 DLLs of the NuGet package Microsoft.ICU.ICU4C.Runtime, restored with dotnet
#   into the build folder (nothing of it is committed), compiled against the Debian package's
#   headers of the same ICU version, and linked through import libraries made from the DLLs
#   (gendef, dlltool). docs/architecture.md says why.
# - Threads: the compiler's own (winpthreads, linked statically by the toolchain).
# - zlib (unit tests only): Debian's libz-mingw-w64-dev, linked statically.
# - Wine as the cross-compiling emulator, with its prefix in the build folder.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
    message(FATAL_ERROR "VELTRUM_BACKEND=win32 needs the Windows toolchain: "
                        "cmake --preset windows (cmake/toolchains/mingw-w64-x86_64.cmake)")
endif()

# The executable's resources (resources/windows/veltrum.rc) are compiled by windres.
enable_language(RC)

find_package(Threads REQUIRED)
# zlib (for the unit tests' PNG checks) from its MinGW archive, not its DLL.
set(ZLIB_USE_STATIC_LIBS ON)

# Headers of the build machine that the target may use are linked one by one into a folder of
# their own: adding /usr/include itself would put the Linux C library before MinGW's.
set(VELTRUM_CROSS_INCLUDE ${CMAKE_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${VELTRUM_CROSS_INCLUDE})
foreach(folder nlohmann unicode)
    if(NOT EXISTS /usr/include/${folder})
        message(FATAL_ERROR "/usr/include/${folder} is missing (scripts/setup.sh installs it)")
    endif()
    file(CREATE_LINK /usr/include/${folder} ${VELTRUM_CROSS_INCLUDE}/${folder} SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES ${VELTRUM_CROSS_INCLUDE})

# ICU: the DLLs' version must be the headers' version, since every C function of ICU carries
# its major version in its exported name (u_charType_72).
file(STRINGS ${VELTRUM_CROSS_INCLUDE}/unicode/uvernum.h VELTRUM_ICU_MAJOR_LINE
     REGEX "^#define U_ICU_VERSION_MAJOR_NUM [0-9]+")
string(REGEX MATCH "[0-9]+$" VELTRUM_ICU_MAJOR "${VELTRUM_ICU_MAJOR_LINE}")
set(VELTRUM_ICU_NUGET_VERSION "72.1.0.3" CACHE STRING
    "Version of the NuGet package Microsoft.ICU.ICU4C.Runtime.win-x64 (its major = the ICU headers')")
string(REGEX MATCH "^[0-9]+" VELTRUM_ICU_NUGET_MAJOR "${VELTRUM_ICU_NUGET_VERSION}")
if(NOT VELTRUM_ICU_NUGET_MAJOR STREQUAL VELTRUM_ICU_MAJOR)
    message(FATAL_ERROR "ICU headers are version ${VELTRUM_ICU_MAJOR}, the NuGet DLLs "
                        "${VELTRUM_ICU_NUGET_VERSION}: set VELTRUM_ICU_NUGET_VERSION to a "
                        "${VELTRUM_ICU_MAJOR}.x package")
endif()

set(VELTRUM_NUGET_DIR ${CMAKE_BINARY_DIR}/nuget)
set(VELTRUM_ICU_PACKAGE Microsoft.ICU.ICU4C.Runtime.win-x64)
string(TOLOWER ${VELTRUM_ICU_PACKAGE} VELTRUM_ICU_PACKAGE_FOLDER)
set(VELTRUM_ICU_NATIVE
    ${VELTRUM_NUGET_DIR}/${VELTRUM_ICU_PACKAGE_FOLDER}/${VELTRUM_ICU_NUGET_VERSION}/runtimes/win-x64/native)
# base/ uses the common library only (character properties, sets, UTS #46); it loads the data.
set(VELTRUM_ICU_DLLS icuuc${VELTRUM_ICU_MAJOR}.dll icudt${VELTRUM_ICU_MAJOR}.dll)
if(NOT EXISTS ${VELTRUM_ICU_NATIVE}/icuuc${VELTRUM_ICU_MAJOR}.dll)
    find_program(VELTRUM_DOTNET dotnet)
    if(NOT VELTRUM_DOTNET)
        message(FATAL_ERROR "dotnet is needed to restore ${VELTRUM_ICU_PACKAGE} from NuGet")
    endif()
    set(restore_dir ${CMAKE_BINARY_DIR}/nuget-restore)
    file(WRITE ${restore_dir}/icu.csproj
         "<Project Sdk=\"Microsoft.NET.Sdk\">\n"
         "  <PropertyGroup><TargetFramework>netstandard2.0</TargetFramework></PropertyGroup>\n"
         "  <ItemGroup>\n"
         "    <PackageDownload Include=\"${VELTRUM_ICU_PACKAGE}\" Version=\"[${VELTRUM_ICU_NUGET_VERSION}]\" />\n"
         "  </ItemGroup>\n"
         "</Project>\n")
    message(STATUS "Restoring ${VELTRUM_ICU_PACKAGE} ${VELTRUM_ICU_NUGET_VERSION} from NuGet")
    execute_process(COMMAND ${VELTRUM_DOTNET} restore icu.csproj --packages ${VELTRUM_NUGET_DIR}
                    WORKING_DIRECTORY ${restore_dir} RESULT_VARIABLE restored
                    OUTPUT_VARIABLE restore_output ERROR_VARIABLE restore_output)
    if(NOT restored EQUAL 0 OR NOT EXISTS ${VELTRUM_ICU_NATIVE}/icuuc${VELTRUM_ICU_MAJOR}.dll)
        message(FATAL_ERROR "restoring ${VELTRUM_ICU_PACKAGE} failed:\n${restore_output}")
    endif()
endif()

# Import library for icuuc, made from the DLL's own export table.
find_program(VELTRUM_GENDEF gendef REQUIRED)
find_program(VELTRUM_DLLTOOL ${VELTRUM_MINGW_TRIPLET}-dlltool REQUIRED)
set(VELTRUM_ICU_LIB_DIR ${CMAKE_BINARY_DIR}/icu-lib)
set(VELTRUM_ICUUC_IMPLIB ${VELTRUM_ICU_LIB_DIR}/libicuuc${VELTRUM_ICU_MAJOR}.dll.a)
if(NOT EXISTS ${VELTRUM_ICUUC_IMPLIB})
    file(MAKE_DIRECTORY ${VELTRUM_ICU_LIB_DIR})
    execute_process(COMMAND ${VELTRUM_GENDEF} - ${VELTRUM_ICU_NATIVE}/icuuc${VELTRUM_ICU_MAJOR}.dll
                    OUTPUT_FILE ${VELTRUM_ICU_LIB_DIR}/icuuc.def RESULT_VARIABLE defined
                    ERROR_QUIET)
    execute_process(COMMAND ${VELTRUM_DLLTOOL} -d ${VELTRUM_ICU_LIB_DIR}/icuuc.def
                            -D icuuc${VELTRUM_ICU_MAJOR}.dll -l ${VELTRUM_ICUUC_IMPLIB}
                    RESULT_VARIABLE made)
    if(NOT defined EQUAL 0 OR NOT made EQUAL 0)
        file(REMOVE ${VELTRUM_ICUUC_IMPLIB})
        message(FATAL_ERROR "could not make the import library of icuuc${VELTRUM_ICU_MAJOR}.dll")
    endif()
endif()

add_library(veltrum_icu SHARED IMPORTED)
set_target_properties(veltrum_icu PROPERTIES
    IMPORTED_LOCATION ${VELTRUM_ICU_NATIVE}/icuuc${VELTRUM_ICU_MAJOR}.dll
    IMPORTED_IMPLIB ${VELTRUM_ICUUC_IMPLIB}
    INTERFACE_INCLUDE_DIRECTORIES ${VELTRUM_CROSS_INCLUDE})

# Every program of the build lands in one folder, beside the ICU DLLs it loads.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
file(MAKE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
foreach(dll ${VELTRUM_ICU_DLLS})
    file(COPY ${VELTRUM_ICU_NATIVE}/${dll} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endforeach()

# Wine runs the build's programs: ctest, test discovery and the README's commands.
if(CMAKE_CROSSCOMPILING)
    find_program(VELTRUM_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
    find_program(VELTRUM_WINE NAMES wine64 wine)
    find_program(VELTRUM_WINESERVER NAMES wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
    find_program(VELTRUM_WINESERVER NAMES wineserver)
    if(VELTRUM_WINE AND VELTRUM_WINESERVER)
        set(VELTRUM_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
        configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
                       @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
    else()
        message(WARNING "Wine (wine64) is not installed: the Windows tests cannot run here")
    endif()
endif()
