# Build conventions shared by every folder.

# ccache, when installed. Paths under the source root are hashed relative to it, so a clone in
# another folder reuses the cache; the debug info's build directory is mapped for the same reason.
find_program(PLIVEX_CCACHE ccache)
if(PLIVEX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} ${PLIVEX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} ${PLIVEX_CCACHE})
  add_compile_options(-fdebug-prefix-map=${PROJECT_SOURCE_DIR}=.)
endif()

# Warnings of everything we compile.
set(PLIVEX_WARNING_FLAGS -Wall -Wextra)
# Flags of the system's own code (driver, SDK, plug-in).
set(PLIVEX_SYSTEM_FLAGS -fno-exceptions -fno-rtti ${PLIVEX_WARNING_FLAGS})

# Executables are compiled -fPIC rather than -fPIE: they reach a shared library's data through the
# GOT instead of copying it into themselves, so a test reading or writing the driver's globals
# meets the driver's own (the driver library binds its own symbols, plivex_driver_library).
add_compile_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-fPIC$<SEMICOLON>-fno-semantic-interposition>)

# plivex_driver_module(<name> <sources...>)
# An object library whose objects become part of the plivexcap shared library.
function(plivex_driver_module name)
  plivex_driver_objects(${name} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY PLIVEX_DRIVER_OBJECTS ${name})
endfunction()

# plivex_driver_objects(<name> <sources...>): an object library compiled as the driver's modules
# are, outside the driver (a module's stand-in in a test build of the driver). GCC's unique
# binding of inline statics would join them across two loaded builds of the driver: off, so that
# each build keeps its own.
function(plivex_driver_objects name)
  add_library(${name} OBJECT ${ARGN})
  target_compile_options(${name} PRIVATE ${PLIVEX_SYSTEM_FLAGS} $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC pvplatform pvipp)
endfunction()

# plivex_driver_library(<name> [REPLACE <module> <object library>]): a shared library of every
# driver module; with REPLACE one module's objects swapped for another object library's (a test
# build of the driver with a build switch turned over). The library binds its own symbols
# (-Bsymbolic): loaded beside another build of the driver, its code, descriptors and globals stay
# its own instead of resolving to the copy loaded first.
function(plivex_driver_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "REPLACE")
  get_property(mods GLOBAL PROPERTY PLIVEX_DRIVER_OBJECTS)
  if(arg_REPLACE)
    list(GET arg_REPLACE 0 old)
    list(GET arg_REPLACE 1 new)
    list(FIND mods ${old} at)
    if(at EQUAL -1)
      message(FATAL_ERROR "plivex_driver_library: no driver module ${old}")
    endif()
    list(REMOVE_AT mods ${at})
    list(INSERT mods ${at} ${new})
  endif()
  set(objs)
  foreach(m ${mods})
    list(APPEND objs $<TARGET_OBJECTS:${m}>)
  endforeach()
  add_library(${name} SHARED ${objs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC pvplatform pvipp)
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,-Bsymbolic)
endfunction()

# The deliverable: libplivexcap.so, built from every driver module.
function(plivex_finish_driver)
  plivex_driver_library(plivexcap)
endfunction()

# Limit of one test's run in seconds (ctest --timeout does not override it); the sanitizers run
# the threads slower (AddressSanitizer's stack-use-after-return detection by about a third,
# ThreadSanitizer several times), more so on a loaded machine.
set(PLIVEX_TEST_TIMEOUT 300)
if(PLIVEX_TSAN)
  math(EXPR PLIVEX_TEST_TIMEOUT "${PLIVEX_TEST_TIMEOUT} * 10")
elseif(PLIVEX_SANITIZE)
  math(EXPR PLIVEX_TEST_TIMEOUT "${PLIVEX_TEST_TIMEOUT} * 2")
endif()

# plivex_test(<name> <sources...>): a GoogleTest program linked against the driver,
# the platform stand-ins and the card simulator.
function(plivex_test name)
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE plivexcap pvplatform cardsim GTest::gtest GTest::gmock plivex_test_main)
  # Test doubles derive from system classes, which carry no type information.
  target_compile_options(${name} PRIVATE -fno-rtti)
  include(GoogleTest)
  # Labelled by program, so that a run can pick programs (ctest -L).
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${PLIVEX_TEST_TIMEOUT} LABELS ${name})
endfunction()
