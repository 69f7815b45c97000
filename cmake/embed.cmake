# veltrum_embed(<target> NAMESPACE <ns> BASE <dir> FILES <file>...)
#
# Builds a static library that holds the bytes of each file and a lookup function
#   std::string_view <ns>::get(std::string_view name)
# where name is the file's path relative to BASE (for example "js/invoke.js"). An unknown name
# yields an empty view. The files are embedded as byte arrays, so any content is safe.
function(veltrum_embed target)
    cmake_parse_arguments(EMBED "" "NAMESPACE;BASE" "FILES" ${ARGN})
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/generated/${target})
    set(out_cpp ${out_dir}/${target}.cpp)
    set(out_h ${out_dir}/${target}.h)
    add_custom_command(
        OUTPUT ${out_cpp} ${out_h}
        COMMAND ${CMAKE_COMMAND} -DOUT_CPP=${out_cpp} -DOUT_H=${out_h}
                -DNAMESPACE=${EMBED_NAMESPACE} -DBASE=${EMBED_BASE}
                "-DFILES=${EMBED_FILES}" -P ${CMAKE_SOURCE_DIR}/cmake/embed_generate.cmake
        DEPENDS ${EMBED_FILES} ${CMAKE_SOURCE_DIR}/cmake/embed_generate.cmake
        COMMENT "Embedding resources into ${target}"
        VERBATIM)
    add_library(${target} STATIC ${out_cpp} ${out_h})
    target_include_directories(${target} PUBLIC ${out_dir})
endfunction()
