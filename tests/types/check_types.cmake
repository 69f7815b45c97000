# Type-checks the sample page script against the global API's declarations with the TypeScript
# compiler pinned in package-lock.json. Run as: cmake -DNPX=<path of npx> -P check_types.cmake
# The compiler comes from `npm ci` in this folder; without it the test reports itself skipped.
set(dir "${CMAKE_CURRENT_LIST_DIR}")
if(NOT EXISTS "${dir}/node_modules/typescript/package.json")
    message("SKIPPED: tests/types/node_modules is missing; run `npm ci` in tests/types to "
            "install the pinned TypeScript compiler")
    return()
endif()
execute_process(COMMAND "${NPX}" --no-install tsc -p "${dir}"
                WORKING_DIRECTORY "${dir}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "tsc found errors in tests/types (exit code ${result})")
endif()
