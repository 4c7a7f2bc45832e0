# Helpers shared by every folder of the project.

# The libraries are floors: each one may name only libraries declared
# before it (CLIPFETCH_LAYERS in the top CMakeLists.txt, bottom first), so
# no two can need each other and a library's tests link only it and what
# lies below.
define_property(GLOBAL PROPERTY CLIPFETCH_LIBRARIES
    BRIEF_DOCS "The program's libraries in declaration order, bottom first."
    FULL_DOCS "Filled by clipfetch_library.")

# Fails the configuration when <who> names a program library (cf_*) that is
# not among the first <count> declared ones.
function(_clipfetch_check_below who count)
    get_property(_declared GLOBAL PROPERTY CLIPFETCH_LIBRARIES)
    foreach(lib ${ARGN})
        if(NOT lib MATCHES "^cf_" OR lib MATCHES "^cf_testsupport")
            continue()
        endif()
        list(FIND _declared ${lib} _at)
        if(_at EQUAL -1 OR NOT _at LESS count)
            message(SEND_ERROR "${who} names ${lib}, which is no library below it "
                "(bottom first: ${_declared}); move the code or turn the call into a signal or interface")
        endif()
    endforeach()
endfunction()

# clipfetch_library(<name> [LIBS ...])
# One static library per src/ folder, made of every source in that folder.
# It may name only the libraries declared before it.
function(clipfetch_library name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    get_property(_declared GLOBAL PROPERTY CLIPFETCH_LIBRARIES)
    list(LENGTH _declared _below)
    _clipfetch_check_below(${name} ${_below} ${ARG_LIBS})
    set_property(GLOBAL APPEND PROPERTY CLIPFETCH_LIBRARIES ${name})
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
# The suites of tests/<folder> test library cf_<folder> (or the one that
# CLIPFETCH_TEST_LAYER names there) and may link only it and those below.
function(clipfetch_test name)
    cmake_parse_arguments(ARG "XVFB" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    set(_layer ${CLIPFETCH_TEST_LAYER})
    if(NOT _layer)
        get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
        set(_layer cf_${_folder})
    endif()
    get_property(_declared GLOBAL PROPERTY CLIPFETCH_LIBRARIES)
    list(FIND _declared ${_layer} _at)
    if(_at EQUAL -1)
        message(FATAL_ERROR "${name}: ${_layer} is no library; set CLIPFETCH_TEST_LAYER in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    math(EXPR _upTo "${_at} + 1")
    _clipfetch_check_below("${name} (a test of ${_layer})" ${_upTo} ${ARG_LIBS})
    # The test support of the highest floor the suite may use.
    set(_support cf_testsupport)
    foreach(floor framework settings)
        list(FIND _declared cf_${floor} _floorAt)
        if(NOT _at LESS _floorAt)
            set(_support cf_testsupport_${floor})
        endif()
    endforeach()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${_support} ${ARG_LIBS})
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
    set(_env "CLIPFETCH_APP_DIR=${CLIPFETCH_APP_DIR};CLIPFETCH_SOURCE_DIR=${PROJECT_SOURCE_DIR};CLIPFETCH_ARTIFACT_DIR=${CMAKE_BINARY_DIR}/artifacts")
    if(CLIPFETCH_SANITIZE)
        # The sanitizers' options are set by run_isolated.sh, for the suite
        # and every program it starts; instrumented code runs slower.
        list(APPEND _env "CLIPFETCH_SANITIZE=1")
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "${_env}")
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()
