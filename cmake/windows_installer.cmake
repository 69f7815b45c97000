# The Windows installer: an NSIS program made by CPack from the files installed below.
#
#   cpack --config <build>/CPackConfig.cmake     <build>/package/veltrum-<version>-win64.exe
#
# makensis is Debian's nsis package (scripts/setup.sh). The installer script is our own
# (cmake/nsis/NSIS.template.in, which CPack finds on the module path in place of its stock one):
# CPack stages the installed files and fills in the lists of files to install and to remove,
# and the script does the per-user install, the Start menu shortcut with the program's
# application id, the entry under the installed apps, the WebView2 runtime check and the
# uninstaller. tests/win32/installer_test.sh installs and removes it under Wine.
include(${CMAKE_CURRENT_LIST_DIR}/package_identity.cmake)

# Everything lies in one folder: the program beside the DLLs it loads.
install(TARGETS veltrum RUNTIME DESTINATION .)
install(FILES ${VELTRUM_WEBVIEW2_LOADER} DESTINATION .)
foreach(dll ${VELTRUM_ICU_DLLS})
    install(FILES ${VELTRUM_ICU_NATIVE}/${dll} DESTINATION .)
endforeach()

# The installer's helper that gives the Start menu shortcut the program's application id; it
# runs from the installer's temporary folder and is not installed.
add_executable(veltrum_link_app_id platform/win32/installer/link_app_id.cpp)
set_target_properties(veltrum_link_app_id PROPERTIES OUTPUT_NAME veltrum-link-app-id)
target_include_directories(veltrum_link_app_id PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(veltrum_link_app_id PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN
                           _WIN32_WINNT=0x0A00 WINVER=0x0A00)
target_link_options(veltrum_link_app_id PRIVATE -municode)
target_link_libraries(veltrum_link_app_id PRIVATE ole32 uuid propsys shlwapi veltrum_warnings)

set(CPACK_GENERATOR NSIS)
# veltrum-<version>-win64.exe
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${VELTRUM_PRODUCT_NAME})
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/nsis)
# Read by our script only.
set(CPACK_VELTRUM_PRODUCT_NAME ${VELTRUM_PRODUCT_NAME})
set(CPACK_VELTRUM_APP_ID ${VELTRUM_APP_ID})
set(CPACK_VELTRUM_HOMEPAGE ${VELTRUM_HOMEPAGE})
set(CPACK_VELTRUM_ICON ${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/icon.ico)
set(CPACK_VELTRUM_LINK_TOOL ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/veltrum-link-app-id.exe)
include(CPack)
