# One static library a layer of src/core. A layer's sources include its own headers and
# those of the layers below it as "<layer>/<Header>.h". Each layer gets an include root of
# its own in the build folder, holding only a link to its own folder, so the include path
# of a layer holds exactly the layers it links: an include that reaches up a layer, or
# sideways to one it does not link, fails to compile.
#   kavrin_add_layer(<layer> [LINKS <layer targets and libraries>...])
# makes the target kavrin_<layer> from every source of src/core/<layer>.
function(kavrin_add_layer layer)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINKS")
    set(folder ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    set(root ${CMAKE_CURRENT_BINARY_DIR}/include-root)
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${folder} ${root}/${layer} SYMBOLIC)
    add_library(kavrin_${layer} STATIC ${sources})
    target_include_directories(kavrin_${layer} PUBLIC ${root})
    target_link_libraries(kavrin_${layer} PUBLIC Qt6::Core ${arg_LINKS})
endfunction()
