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
endmacro()

# Every .cpp/.h under the library's folder except tests/ and tools/.
function(stelvane_library_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
    ${dir}/*.cpp ${dir}/*.h)
  list(FILTER found EXCLUDE REGEX "${dir}/(tests|tools)/")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A static library named after its folder, with its sources globbed.
function(stelvane_add_library name)
  cmake_parse_arguments(A "" "" "LIBS;PRIVATE_LIBS" ${ARGN})
  stelvane_library_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
endfunction()

# Each folder tests/<group>/ becomes one GoogleTest program <lib>_<group>_tests.
# tests/common/ is no group: its sources go into every group of the library.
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
        target_link_libraries(${t} PRIVATE ${lib} ${A_LIBS} stelvane_testing GTest::gtest GTest::gmock)
        gtest_discover_tests(${t}
          DISCOVERY_MODE PRE_TEST
          WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
          PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
          DISCOVERY_TIMEOUT 60)
      endif()
    endif()
  endforeach()
endfunction()

function(stelvane_add_bench)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} benchmark::benchmark)
endfunction()
