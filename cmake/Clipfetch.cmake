# Helpers shared by every folder of the project.

# clipfetch_library(<name> [LIBS ...])
# One static library per src/ folder, made of every source in that folder.
# Libraries that need each other (the task store creates conversions, the
# conversion task is a task) may name each other: CMake resolves cycles
# between static libraries.
function(clipfetch_library name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/*.c
        ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    if(NOT _sources)
        # A folder whose code is still to come.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
        if(ARG_LIBS)
            target_link_libraries(${name} INTERFACE ${ARG_LIBS})
        endif()
        return()
    endif()
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(${name} PRIVATE QT_NO_CAST_FROM_BYTEARRAY)
    set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_CURRENT_SOURCE_DIR})
    if(ARG_LIBS)
        target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    endif()
endfunction()

# clipfetch_test(<name> SOURCES ... [LIBS ...] [XVFB] [TIMEOUT s] [LABELS ...])
# A Qt Test program registered with CTest. Every run gets its own HOME and
# XDG folders (tests/support/run_isolated.sh), so tests never touch the
# user's files and can run in parallel.
function(clipfetch_test name)
    cmake_parse_arguments(ARG "XVFB" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test cf_testsupport ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CLIPFETCH_TEST_DIR})
    set(_display offscreen)
    if(ARG_XVFB)
        set(_display xvfb)
    endif()
    add_test(NAME ${name}
        COMMAND ${PROJECT_SOURCE_DIR}/tests/support/run_isolated.sh ${_display} $<TARGET_FILE:${name}>)
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "CLIPFETCH_APP_DIR=${CLIPFETCH_APP_DIR};CLIPFETCH_SOURCE_DIR=${PROJECT_SOURCE_DIR};CLIPFETCH_ARTIFACT_DIR=${CMAKE_BINARY_DIR}/artifacts")
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()
