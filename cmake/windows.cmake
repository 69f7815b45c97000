# What the Windows build (VELTRUM_BACKEND=win32, cross-built with the toolchain of
# cmake/toolchains/mingw-w64-x86_64.cmake) takes from the build machine, in place of the
# pkg-config and find_package look-ups of the Linux build:
#
# - nlohmann JSON: header-only; the Debian package's headers.
# - ICU: the win-x64 DLLs of the NuGet package Microsoft.ICU.ICU4C.Runtime, restored with dotnet
#   into the build folder (nothing of it is committed), compiled against the Debian package's
#   headers of the same ICU version, and linked through import libraries made from the DLLs
#   (gendef, dlltool). docs/architecture.md says why.
# - WebView2: the SDK's headers and Microsoft's loader (WebView2Loader.dll, shipped beside the
#   program) from the NuGet package Microsoft.Web.WebView2, restored the same way.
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
# their own: adding /usr/include itself would put the Linux C library before MinGW's. A Windows
# machine names a folder that holds just those two (VELTRUM_CROSS_HEADERS).
set(VELTRUM_CROSS_HEADERS /usr/include CACHE PATH
    "Folder holding the nlohmann/ and unicode/ (ICU) headers for the Windows build")
if(CMAKE_HOST_WIN32)
    set(VELTRUM_CROSS_INCLUDE ${VELTRUM_CROSS_HEADERS})
else()
    set(VELTRUM_CROSS_INCLUDE ${CMAKE_BINARY_DIR}/cross-include)
    file(MAKE_DIRECTORY ${VELTRUM_CROSS_INCLUDE})
endif()
foreach(folder nlohmann unicode)
    if(NOT EXISTS ${VELTRUM_CROSS_HEADERS}/${folder})
        message(FATAL_ERROR "${VELTRUM_CROSS_HEADERS}/${folder} is missing (scripts/setup.sh installs it)")
    endif()
    if(NOT CMAKE_HOST_WIN32)
        file(CREATE_LINK ${VELTRUM_CROSS_HEADERS}/${folder} ${VELTRUM_CROSS_INCLUDE}/${folder} SYMBOLIC)
    endif()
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

# NuGet packages are restored with dotnet into the build folder, one pinned version each, from
# the restore file cmake/nuget/package.csproj.in; nothing of them is committed.
set(VELTRUM_NUGET_DIR ${CMAKE_BINARY_DIR}/nuget)

# Restores `package` at exactly `version` unless `probe`, a file of the package, is there
# already; sets `out_var` to the package's folder.
function(veltrum_nuget_restore package version probe out_var)
    string(TOLOWER ${package} folder)
    set(root ${VELTRUM_NUGET_DIR}/${folder}/${version})
    if(NOT EXISTS ${root}/${probe})
        find_program(VELTRUM_DOTNET dotnet)
        if(NOT VELTRUM_DOTNET)
            message(FATAL_ERROR "dotnet is needed to restore ${package} from NuGet")
        endif()
        set(restore_dir ${CMAKE_BINARY_DIR}/nuget-restore/${folder})
        set(VELTRUM_NUGET_PACKAGE ${package})
        set(VELTRUM_NUGET_VERSION ${version})
        configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/nuget/package.csproj.in
                       ${restore_dir}/${folder}.csproj @ONLY)
        message(STATUS "Restoring ${package} ${version} from NuGet")
        execute_process(COMMAND ${VELTRUM_DOTNET} restore ${folder}.csproj
                                --packages ${VELTRUM_NUGET_DIR}
                        WORKING_DIRECTORY ${restore_dir} RESULT_VARIABLE restored
                        OUTPUT_VARIABLE restore_output ERROR_VARIABLE restore_output)
        if(NOT restored EQUAL 0 OR NOT EXISTS ${root}/${probe})
            message(FATAL_ERROR "restoring ${package} ${version} failed:\n${restore_output}")
        endif()
    endif()
    set(${out_var} ${root} PARENT_SCOPE)
endfunction()

set(VELTRUM_ICU_PACKAGE Microsoft.ICU.ICU4C.Runtime.win-x64)
# base/ uses the common library only (character properties, sets, UTS #46); it loads the data.
set(VELTRUM_ICU_DLLS icuuc${VELTRUM_ICU_MAJOR}.dll icudt${VELTRUM_ICU_MAJOR}.dll)
veltrum_nuget_restore(${VELTRUM_ICU_PACKAGE} ${VELTRUM_ICU_NUGET_VERSION}
                      runtimes/win-x64/native/icuuc${VELTRUM_ICU_MAJOR}.dll VELTRUM_ICU_ROOT)
set(VELTRUM_ICU_NATIVE ${VELTRUM_ICU_ROOT}/runtimes/win-x64/native)

# Import library for icuuc, made from the DLL's own export table.
find_program(VELTRUM_GENDEF gendef REQUIRED)
find_program(VELTRUM_DLLTOOL NAMES ${VELTRUM_MINGW_TRIPLET}-dlltool dlltool REQUIRED)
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

# WebView2: the SDK's headers (WebView2.h, read as system headers, so that the warnings of our
# own code are errors and the SDK's are not ours) and its loader DLL, which the program loads
# from its own folder at run time.
set(VELTRUM_WEBVIEW2_NUGET_VERSION "1.0.4314.35" CACHE STRING
    "Version of the NuGet package Microsoft.Web.WebView2 (the WebView2 SDK)")
veltrum_nuget_restore(Microsoft.Web.WebView2 ${VELTRUM_WEBVIEW2_NUGET_VERSION}
                      build/native/include/WebView2.h VELTRUM_WEBVIEW2_ROOT)
set(VELTRUM_WEBVIEW2_LOADER ${VELTRUM_WEBVIEW2_ROOT}/build/native/x64/WebView2Loader.dll)
if(NOT EXISTS ${VELTRUM_WEBVIEW2_LOADER})
    message(FATAL_ERROR "the WebView2 package has no ${VELTRUM_WEBVIEW2_LOADER}")
endif()
# The runtime version the SDK was made for, which the environment asks for as its oldest.
file(STRINGS ${VELTRUM_WEBVIEW2_ROOT}/build/native/include/WebView2EnvironmentOptions.h
     VELTRUM_WEBVIEW2_TARGET_LINE REGEX "^#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
string(REGEX MATCH "[0-9.]+" VELTRUM_WEBVIEW2_TARGET_VERSION "${VELTRUM_WEBVIEW2_TARGET_LINE}")
if(NOT VELTRUM_WEBVIEW2_TARGET_VERSION)
    message(FATAL_ERROR "no CORE_WEBVIEW_TARGET_PRODUCT_VERSION in the WebView2 SDK")
endif()
# WebView2.h includes <EventToken.h>, which MinGW spells eventtoken.h.
set(VELTRUM_WEBVIEW2_SHIM ${CMAKE_BINARY_DIR}/webview2-include)
file(CONFIGURE OUTPUT ${VELTRUM_WEBVIEW2_SHIM}/EventToken.h
     CONTENT "// MinGW's spelling of the header that WebView2.h includes.\n#include <eventtoken.h>\n")
add_library(veltrum_webview2_sdk INTERFACE)
target_include_directories(veltrum_webview2_sdk SYSTEM INTERFACE
                           ${VELTRUM_WEBVIEW2_ROOT}/build/native/include ${VELTRUM_WEBVIEW2_SHIM})
target_compile_definitions(veltrum_webview2_sdk INTERFACE
                           VELTRUM_WEBVIEW2_TARGET_VERSION="${VELTRUM_WEBVIEW2_TARGET_VERSION}")

# Every program of the build lands in one folder, beside the DLLs it loads (ICU's, and the
# WebView2 loader).
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
file(MAKE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
foreach(dll ${VELTRUM_ICU_DLLS})
    file(COPY ${VELTRUM_ICU_NATIVE}/${dll} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endforeach()
file(COPY ${VELTRUM_WEBVIEW2_LOADER} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})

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
