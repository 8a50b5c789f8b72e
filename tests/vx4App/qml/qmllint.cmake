# ctest: qmllint over the documents of the QML module `vx4App`, with the
# module's own import tree of the build; fails on any warning.
#   cmake -DQMLLINT=<qmllint> -DQT_QML_DIR=<Qt's QML imports> -DIMPORT_DIR=<build/qml>
#         -DSOURCE_DIR=<the module's folder> -DDOCUMENTS="a.qml|b/c.qml|..."
#         -DWORK_DIR=<scratch folder> -P qmllint.cmake

foreach(var QMLLINT QT_QML_DIR IMPORT_DIR SOURCE_DIR DOCUMENTS WORK_DIR)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "qmllint.cmake: ${var} is not set")
    endif()
endforeach()

# Debian's Qt5Compat lacks the type description of its private effects
# module, which every document importing the graphical effects would report.
# A copy of that module with an empty description, searched first, stands in.
set(imports "${WORK_DIR}/imports")
set(private_dir "Qt5Compat/GraphicalEffects/private")
file(REMOVE_RECURSE "${imports}")
if(EXISTS "${QT_QML_DIR}/${private_dir}/qmldir" AND NOT EXISTS "${QT_QML_DIR}/${private_dir}/plugins.qmltypes")
    file(GLOB private_files "${QT_QML_DIR}/${private_dir}/qmldir" "${QT_QML_DIR}/${private_dir}/*.qml")
    file(COPY ${private_files} DESTINATION "${imports}/${private_dir}")
    file(WRITE "${imports}/${private_dir}/plugins.qmltypes" "import QtQuick.tooling 1.2\nModule {}\n")
endif()
file(MAKE_DIRECTORY "${imports}")

string(REPLACE "|" ";" documents "${DOCUMENTS}")
set(files)
foreach(doc IN LISTS documents)
    if(NOT IS_ABSOLUTE "${doc}")
        set(doc "${SOURCE_DIR}/${doc}")
    endif()
    list(APPEND files "${doc}")
endforeach()
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "qmllint.cmake: no documents to lint")
endif()

execute_process(
    COMMAND "${QMLLINT}" --bare
            -I "${imports}" -I "${IMPORT_DIR}" -I "${QT_QML_DIR}" ${files}
    WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
message("${output}")
string(REGEX MATCHALL "(^|\n)Warning: " warnings "${output}")
list(LENGTH warnings warning_count)
if(NOT result EQUAL 0 OR warning_count GREATER 0)
    message(FATAL_ERROR "qmllint: ${warning_count} warning(s) in ${count} documents (exit ${result})")
endif()
message("qmllint: ${count} documents, no warning")
