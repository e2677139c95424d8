# The program's resources: the style sheet, the application icon and the pictures. The
# pictures are drawn as SVG in pictures/ and rendered here, by the host tool rsvg-convert,
# to PNG at 1x and 2x: no build of the program needs an SVG renderer at run time.
find_program(KAVRIN_RSVG_CONVERT rsvg-convert REQUIRED)

function(kavrin_add_resources target)
    set(sources ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    set(rendered ${CMAKE_CURRENT_BINARY_DIR}/pictures)
    file(GLOB drawings CONFIGURE_DEPENDS ${sources}/pictures/*.svg)
    set(pictures)
    foreach(drawing ${drawings})
        get_filename_component(name ${drawing} NAME_WE)
        set(single ${rendered}/${name}.png)
        set(double ${rendered}/${name}@2x.png)
        add_custom_command(OUTPUT ${single} ${double}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${rendered}
            COMMAND ${KAVRIN_RSVG_CONVERT} --format png --output ${single} ${drawing}
            COMMAND ${KAVRIN_RSVG_CONVERT} --format png --zoom 2 --output ${double} ${drawing}
            DEPENDS ${drawing}
            COMMENT "Rendering the picture ${name} at 1x and 2x"
            VERBATIM)
        list(APPEND pictures ${single} ${double})
    endforeach()
    file(GLOB icons CONFIGURE_DEPENDS ${sources}/icons/kavrin-*.png)

    qt_add_resources(${target} kavrin_pictures PREFIX /pictures BASE ${rendered} FILES ${pictures})
    qt_add_resources(${target} kavrin_icons PREFIX /icons BASE ${sources}/icons FILES ${icons})
    qt_add_resources(${target} kavrin_style PREFIX /style BASE ${sources} FILES ${sources}/silver.qss)
endfunction()
