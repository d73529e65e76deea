# corvanthe_batch_sources(TARGET SIZE): compiles the target's own .cpp files
# SIZE to a unit, so the JUCE headers are parsed once for SIZE files. The
# units name their files relative to Source/, never by absolute path, so a
# clone in another folder still hits the compiler cache. Files in one unit
# share their unnamed namespaces: a helper's name must be unique in the
# application (two overloads of one name would silently change a call). A
# file marked SKIP_UNITY_BUILD_INCLUSION is compiled on its own.
function(corvanthe_batch_sources target size)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(own_root ${PROJECT_SOURCE_DIR}/Source)
    set(kept "")
    set(units "")
    set(content "")
    set(count 0)
    list(LENGTH sources remaining)
    foreach(source IN LISTS sources)
        math(EXPR remaining "${remaining} - 1")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE absolute)
        cmake_path(IS_PREFIX own_root ${absolute} NORMALIZE is_own)
        get_source_file_property(alone ${absolute} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
        if(is_own AND absolute MATCHES "\\.cpp$" AND NOT alone)
            cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY ${own_root} OUTPUT_VARIABLE relative)
            string(APPEND content "#include \"${relative}\"\n")
            math(EXPR count "${count} + 1")
        else()
            list(APPEND kept ${source})
        endif()
        math(EXPR full "${count} % ${size}")
        if(count GREATER 0 AND (full EQUAL 0 OR remaining EQUAL 0) AND NOT content STREQUAL "")
            list(LENGTH units index)
            set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}_unit_${index}.cpp)
            # Written only when its list changes: a configure rebuilds nothing.
            file(CONFIGURE OUTPUT ${unit} CONTENT "${content}" @ONLY)
            list(APPEND units ${unit})
            set(content "")
        endif()
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${units})
endfunction()
