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
#   vx4_add_tests(<label> tst_a.cpp tst_b.cpp ... [LIBS extra targets]
#                 [TIMEOUT seconds] [PART part])
# Each tst_*.cpp holds QtTest classes registered with VX4_REGISTER_TEST
# (tests/support/testrunner.h); the program runs them all. The label names
# the subsystem for `ctest -L`. Folder lists never add their own children:
# vx4_add_subfolders finds every folder. A folder whose tests together run
# too long for one limit splits them into parts by whole files, each its
# own program named after the folder and the part (tst_<folder>_<part>).
function(vx4_add_tests label)
    cmake_parse_arguments(ARG "" "TIMEOUT;PART" "LIBS" ${ARGN})
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REPLACE "/" "_" name "tst_${rel}")
    if(ARG_PART)
        string(APPEND name "_${ARG_PART}")
    endif()
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE vx4TestSupport ${ARG_LIBS})
    # In a batch every source but the batch file counts as a header to GCC,
    # which then warns about each test class holding a type of its file's
    # anonymous namespace; every source is in exactly one batch, so nothing
    # is shared.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    # Every QTRY_* waits for its event with the shared patience, not QtTest's 5 s.
    target_compile_options(${name} PRIVATE "SHELL:-include ${PROJECT_SOURCE_DIR}/tests/support/eventwaits.h")
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    # VX4_BEACON_OFF: no test announces itself on a real network; a test that
    # wants discovery lifts it and sends to the loopback broadcast address.
    # VX4_PEER_BIND: every peer server a test starts listens on loopback only.
    set_tests_properties(${name} PROPERTIES
        LABELS "${label}"
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC;LC_ALL=C.UTF-8;VX4_BEACON_OFF=1;VX4_PEER_BIND=127.0.0.1")
    # VX4_UPDATE_ORIGIN: the self-update check of a test (or of the display a
    # test starts) goes to a loopback port, never to the real update host.
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "VX4_UPDATE_ORIGIN=https://127.0.0.1:9")
    # QtTest's watchdog (5 minutes a function by its default) may judge the
    # program's whole time instead of one function's: in Qt 6.4 its deadline
    # is not always renewed between functions. Its time-out is the program's
    # own limit, so it never ends a program ctest would let run; a benchmark
    # function may take that whole time on a loaded machine as well.
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=${ARG_TIMEOUT}000")
    set(labels ${label})
    if("bench" IN_LIST labels)
        # scripts/bench.sh builds the target vx4_bench: every such program.
        set_property(GLOBAL APPEND PROPERTY VX4_BENCH_PROGRAMS ${name})
    endif()
endfunction()

# One Qt Quick Test program per QML test folder:
#   vx4_add_qml_tests(<label> <dir> [PLATFORM <qpa platform spec>])
# runs every tst_*.qml of <dir> against the `vx4App` module, with the fake
# AppCore of tests/vx4App/bench in place of the real one. Each file is its own
# ctest case (named after the folder and the file), under <label>, on the
# offscreen platform or the given one (for example "offscreen:configfile=..."
# for a set of fake screens). A new tst_*.qml file is picked up at the next
# configure.
function(vx4_add_qml_tests label dir)
    cmake_parse_arguments(ARG "" "PLATFORM" "" ${ARGN})
    if(NOT ARG_PLATFORM)
        set(ARG_PLATFORM offscreen)
    endif()
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${dir}")
    string(REPLACE "/" "_" name "tst_${rel}")
    file(GLOB test_files CONFIGURE_DEPENDS "${dir}/tst_*.qml")
    list(SORT test_files)
    add_executable(${name} "${PROJECT_SOURCE_DIR}/tests/vx4App/bench/qmltestmain.cpp" ${test_files})
    set_source_files_properties(${test_files} PROPERTIES HEADER_FILE_ONLY TRUE)
    target_link_libraries(${name} PRIVATE vx4QmlBench Qt6::QuickTest)
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")
    foreach(test_file IN LISTS test_files)
        get_filename_component(case "${test_file}" NAME_WE)
        add_test(NAME ${name}_${case} COMMAND ${name} -input "${test_file}")
        set_tests_properties(${name}_${case} PROPERTIES
            LABELS "${label}"
            TIMEOUT 120
            ENVIRONMENT "QT_QPA_PLATFORM=${ARG_PLATFORM};QT_QUICK_CONTROLS_STYLE=Basic;TZ=UTC;LC_ALL=C.UTF-8")
    endforeach()
endfunction()
