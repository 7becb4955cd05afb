# spindrel_no_widgets(FOLDER ...): refuses to configure when a source file in one of these
# folders includes a header of Qt Widgets. The libraries below the front ends link Qt Core only,
# but <QtWidgets/...> would still be found through Qt's common include folder, so the build
# looks at the includes themselves.
function(spindrel_no_widgets)
    get_target_property(widgets_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
    set(widgets_dir "")
    foreach(dir IN LISTS widgets_dirs)
        if(dir MATCHES "QtWidgets$")
            set(widgets_dir ${dir})
        endif()
    endforeach()
    if(NOT widgets_dir)
        message(FATAL_ERROR "spindrel_no_widgets: the include folder of Qt Widgets is unknown")
    endif()
    foreach(folder IN LISTS ARGN)
        file(GLOB_RECURSE sources ${PROJECT_SOURCE_DIR}/${folder}/*.h
             ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
        foreach(source IN LISTS sources)
            file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
            foreach(line IN LISTS includes)
                string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>.*" "\\1" name "${line}")
                string(REGEX REPLACE "^QtWidgets/" "" name "${name}")
                if(line MATCHES "<QtWidgets" OR EXISTS ${widgets_dir}/${name})
                    file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${source})
                    message(FATAL_ERROR "${shown} includes <${name}> of Qt Widgets; only the "
                                        "windows (windows/) and the tests may")
                endif()
            endforeach()
            # Re-run the check whenever one of these files changes.
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
        endforeach()
    endforeach()
endfunction()
