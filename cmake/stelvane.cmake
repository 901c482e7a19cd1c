# Shared build helpers.

macro(stelvane_find_dependencies)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent Test)
  find_package(QCoro6 REQUIRED COMPONENTS Core Network)
  qcoro_enable_coroutines()
  find_package(OpenSSL 3 REQUIRED)
  find_package(nlohmann_json 3.10 REQUIRED)
  find_package(Boost 1.74 REQUIRED)
  find_package(ZLIB REQUIRED)
  find_package(GTest REQUIRED)
  find_package(benchmark QUIET)
  find_package(PkgConfig REQUIRED)
  find_package(wslay REQUIRED CONFIG)
  pkg_check_modules(SECP256K1 REQUIRED IMPORTED_TARGET libsecp256k1)
  pkg_check_modules(ARGON2 REQUIRED IMPORTED_TARGET libargon2)
  include(GoogleTest)
  # Qt Widgets for the screens' libraries and the programs, linked ahead of
  # stelvane_base so their flags name Qt's folders in one order everywhere.
  add_library(stelvane_widgets INTERFACE)
  target_link_libraries(stelvane_widgets INTERFACE Qt6::Core Qt6::Gui Qt6::Widgets)
endmacro()

# Every .cpp/.h under the library's folder except tests/ and tools/.
function(stelvane_library_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
    ${dir}/*.cpp ${dir}/*.h)
  list(FILTER found EXCLUDE REGEX "${dir}/(tests|tools)/")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A static library named after its folder, with its sources globbed.
# CORE: a library below the screens, compiled without Qt Widgets.
function(stelvane_add_library name)
  cmake_parse_arguments(A "CORE" "" "LIBS;PRIVATE_LIBS" ${ARGN})
  stelvane_library_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  if(A_CORE)
    stelvane_use_pch(${name} CORE)
  else()
    stelvane_use_pch(${name})
  endif()
  stelvane_library_unity(${name})
endfunction()

# A library's files are compiled together in batches too: most of a file's
# time is its headers, read once a batch. The files named in the library's
# unity_alone.txt (one path a line, below the library's folder) are compiled
# on their own: their file-local names clash with a neighbour's.
option(STELVANE_LIB_UNITY "Compile each library's files in batches" ON)
# Larger batches read the headers fewer times (16 files take about an eighth
# less CPU than two batches of 8) but make longer steps and bring more
# file-local names together.
set(STELVANE_LIB_UNITY_BATCH 8 CACHE STRING "Files in a library's batch")
function(stelvane_library_unity target)
  if(NOT STELVANE_LIB_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${STELVANE_LIB_UNITY_BATCH})
  # A batch includes its files, so g++ takes their file-local types (and the
  # frames of coroutines that keep a lambda) for a header's, which they are
  # not; a file compiled alone keeps the warning.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  set(list ${CMAKE_CURRENT_SOURCE_DIR}/unity_alone.txt)
  if(EXISTS ${list})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
    file(STRINGS ${list} alone REGEX "^[^#]")
    list(TRANSFORM alone PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    set_source_files_properties(${alone} TARGET_DIRECTORY ${target}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON COMPILE_OPTIONS -Wsubobject-linkage)
  endif()
endfunction()

# Precompiled headers: three donors made once (one for the libraries below the
# screens, without Qt Widgets; one for the screens' libraries; one for test
# programs), reused by every target of the same kind, so the Qt, QCoro,
# nlohmann and GoogleTest headers are parsed three times per build, not once
# per file.
option(STELVANE_PCH "Use the shared precompiled headers" ON)
macro(stelvane_add_pch_donors)
  if(STELVANE_PCH)
    set(pch_links Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Concurrent
      QCoro6::Core QCoro6::Network nlohmann_json::nlohmann_json Boost::headers)
    # The same links as stelvane_base's, so its flags match its users'.
    add_library(stelvane_core_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch/pch_stub.cpp)
    target_link_libraries(stelvane_core_pch PRIVATE Qt6::Core Qt6::Gui Qt6::Network Qt6::Concurrent
      QCoro6::Core QCoro6::Network nlohmann_json::nlohmann_json Boost::headers)
    target_precompile_headers(stelvane_core_pch PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/stelvane_core_pch.h)
    add_library(stelvane_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch/pch_stub.cpp)
    target_link_libraries(stelvane_pch PRIVATE ${pch_links})
    target_precompile_headers(stelvane_pch PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/stelvane_pch.h)
    add_executable(stelvane_test_pch ${CMAKE_SOURCE_DIR}/cmake/pch/pch_test_stub.cpp)
    target_link_libraries(stelvane_test_pch PRIVATE ${pch_links} GTest::gtest GTest::gmock)
    target_precompile_headers(stelvane_test_pch PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/stelvane_test_pch.h)
    stelvane_test_build_options(stelvane_test_pch)
  endif()
endmacro()

# Test code is compiled for debugging, not speed (what it tests is the
# libraries, built optimised), and a program's files are compiled together in
# batches, so the test framework's templates are instantiated once a batch.
option(STELVANE_TEST_UNITY "Compile each test program's files in batches" ON)
set(STELVANE_TEST_UNITY_BATCH 8 CACHE STRING "Files in a test program's batch")
function(stelvane_test_build_options target)
  target_compile_options(${target} PRIVATE -Og)
  # Their debug sections are dropped at the link anyway: not made at all.
  if(STELVANE_STRIP_TEST_DEBUG)
    target_compile_options(${target} PRIVATE -g0)
  endif()
  if(STELVANE_TEST_UNITY)
    # A batch includes the test files, so their file-local types count as
    # another file's to g++ when they reach a header's template.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${STELVANE_TEST_UNITY_BATCH})
  endif()
endfunction()

# stelvane_use_pch(target [CORE]): CORE for a library without Qt Widgets.
function(stelvane_use_pch target)
  if(NOT STELVANE_PCH)
    return()
  endif()
  if("CORE" IN_LIST ARGN)
    target_precompile_headers(${target} REUSE_FROM stelvane_core_pch)
  else()
    target_precompile_headers(${target} REUSE_FROM stelvane_pch)
  endif()
endfunction()

function(stelvane_use_test_pch target)
  if(STELVANE_PCH)
    target_precompile_headers(${target} REUSE_FROM stelvane_test_pch)
  endif()
endfunction()

# Each folder tests/<group>/ becomes one GoogleTest program <lib>_<group>_tests.
# tests/common/ is no group: its sources go into every group of the library.
# Test programs whose calls run over real media links on loopback.
set(STELVANE_MEDIA_TEST_GROUPS quorvel_messaging_calls quorvel_screens_calls stelvane_voice_rtc_loopback)

function(stelvane_add_test_groups lib)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB common CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/common/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/common/*.h)
  file(GLOB groups LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/tests/*)
  foreach(g IN LISTS groups)
    get_filename_component(gname ${g} NAME)
    if(IS_DIRECTORY ${g} AND NOT gname STREQUAL "common")
      file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS ${g}/*.cpp ${g}/*.h)
      list(FILTER tsrcs EXCLUDE REGEX "/programs/") # helper programs a group builds itself
      if(tsrcs)
        set(t ${lib}_${gname}_tests)
        add_executable(${t} ${tsrcs} ${common})
        target_link_libraries(${t} PRIVATE stelvane_widgets ${lib} ${A_LIBS} stelvane_testing GTest::gtest GTest::gmock)
        stelvane_test_build_options(${t})
        stelvane_use_test_pch(${t})
        if(STELVANE_STRIP_TEST_DEBUG)
          target_link_options(${t} PRIVATE -Wl,--strip-debug)
        endif()
        # Calls over real media links on loopback run one at a time: side by
        # side, their link checks starve each other on a busy machine.
        set(lock "")
        if("${lib}_${gname}" IN_LIST STELVANE_MEDIA_TEST_GROUPS)
          set(lock RESOURCE_LOCK media)
        endif()
        gtest_discover_tests(${t}
          DISCOVERY_MODE PRE_TEST
          WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
          PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${lock}
          DISCOVERY_TIMEOUT 60)
      endif()
    endif()
  endforeach()
endfunction()

# The stand-in helper of the outside services, one program per name it
# answers to; its one source is compiled once for all of them.
function(stelvane_add_fake_sidecar target output_name output_dir)
  if(NOT TARGET stelvane_fake_sidecar_objects)
    add_library(stelvane_fake_sidecar_objects OBJECT
      ${PROJECT_SOURCE_DIR}/quorvel_messaging/tests/inbox/programs/fake_sidecar.cpp)
    target_link_libraries(stelvane_fake_sidecar_objects PRIVATE nlohmann_json::nlohmann_json)
  endif()
  add_executable(${target} $<TARGET_OBJECTS:stelvane_fake_sidecar_objects>)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output_name})
  if(output_dir)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${output_dir})
  endif()
endfunction()

function(stelvane_add_bench)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} benchmark::benchmark)
  if(STELVANE_STRIP_TEST_DEBUG)
    target_link_options(${A_NAME} PRIVATE -Wl,--strip-debug)
  endif()
endfunction()

# A local EVM node for the tests that send to a chain, installed with npm
# from tools/chain_node (pinned by its lock file) into the build folder.
# Without node and npm the tests that need it say so and are skipped.
function(stelvane_use_chain_node target)
  if(NOT TARGET stelvane_chain_node)
    find_program(STELVANE_NODE_PROGRAM node)
    find_program(STELVANE_NPM_PROGRAM npm)
    set(src ${PROJECT_SOURCE_DIR}/tools/chain_node)
    set(dir ${PROJECT_BINARY_DIR}/tools/chain_node)
    set(stamp ${dir}/node_modules/.package-lock.json)
    if(STELVANE_NODE_PROGRAM AND STELVANE_NPM_PROGRAM)
      add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${CMAKE_COMMAND} -E copy ${src}/package.json ${src}/package-lock.json ${dir}
        COMMAND ${STELVANE_NPM_PROGRAM} ci --prefix ${dir} --no-audit --no-fund --ignore-scripts --loglevel=error
        DEPENDS ${src}/package.json ${src}/package-lock.json
        COMMENT "Installing the local chain node for the tests"
        VERBATIM)
      add_custom_target(stelvane_chain_node DEPENDS ${stamp})
    else()
      message(STATUS "No node and npm: the tests on a local chain node will be skipped")
      add_custom_target(stelvane_chain_node)
    endif()
    set_property(GLOBAL PROPERTY stelvane_chain_node_cli "${dir}/node_modules/ganache/dist/node/cli.js")
  endif()
  get_property(cli GLOBAL PROPERTY stelvane_chain_node_cli)
  add_dependencies(${target} stelvane_chain_node)
  target_compile_definitions(${target} PRIVATE STELVANE_NODE="${STELVANE_NODE_PROGRAM}" STELVANE_CHAIN_NODE="${cli}")
endfunction()

# Shared libraries opened at their first call rather than at a program's
# start: <target> is a static library of stubs of every function the given
# library files export (cmake/lazy/). Their data cannot be reached this way.
function(stelvane_lazy_libraries target)
  if(NOT STELVANE_LAZY_STUBS)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARGN})
    return()
  endif()
  set(stubs "")
  foreach(lib IN LISTS ARGN)
    get_filename_component(name ${lib} NAME)
    string(MAKE_C_IDENTIFIER ${name} id)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/lazy/${id}.S)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/lazy
      COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/lazy/lazy_stubs.py ${id} ${lib} ${out}
      DEPENDS ${PROJECT_SOURCE_DIR}/cmake/lazy/lazy_stubs.py ${lib}
      VERBATIM)
    list(APPEND stubs ${out})
  endforeach()
  # One opener for every library's stubs.
  if(NOT TARGET stelvane_lazy_open)
    add_library(stelvane_lazy_open STATIC ${PROJECT_SOURCE_DIR}/cmake/lazy/lazy_open.c)
    target_link_libraries(stelvane_lazy_open PUBLIC ${CMAKE_DL_LIBS})
  endif()
  add_library(${target} STATIC ${stubs})
  target_link_libraries(${target} PUBLIC stelvane_lazy_open)
endfunction()
