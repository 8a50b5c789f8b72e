# Shared CMake helpers of the project.

# Adds every folder below `root` that holds a CMakeLists.txt, so a new
# subsystem folder is picked up without editing its parent's list.
function(vx4_add_subfolders root)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS "${root}/*/CMakeLists.txt")
    list(SORT lists)
    foreach(list_file IN LISTS lists)
        get_filename_component(dir "${list_file}" DIRECTORY)
        add_subdirectory("${dir}")
    endforeach()
endfunction()

# One test program per test folder:
#   vx4_add_tests(<label> tst_a.cpp tst_b.cpp ... [LIBS extra targets])
# Each tst_*.cpp holds QtTest classes registered with VX4_REGISTER_TEST
# (tests/support/testrunner.h); the program runs them all. The label names
# the subsystem for `ctest -L`. Folder lists never add their own children:
# vx4_add_subfolders finds every folder.
function(vx4_add_tests label)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS" ${ARGN})
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REPLACE "/" "_" name "tst_${rel}")
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE vx4TestSupport ${ARG_LIBS})
    target_precompile_headers(${name} PRIVATE
        <QtCore/QtCore> <QtTest/QtTest> <QtSql/QtSql> <QtConcurrent/QtConcurrent>)
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${label}"
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC;LC_ALL=C.UTF-8")
endfunction()

# Re-runs moc when a configure changes a target's file list: with Ninja the
# autogen step otherwise misses headers added by a later subfolder.
function(vx4_autogen_follows_sources target)
    get_target_property(bin ${target} BINARY_DIR)
    set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS
        "${bin}/CMakeFiles/${target}_autogen.dir/AutogenInfo.json")
endfunction()
