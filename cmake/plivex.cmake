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

# plivex_driver_module(<name> <sources...>)
# An object library whose objects become part of the plivexcap shared library.
function(plivex_driver_module name)
  add_library(${name} OBJECT ${ARGN})
  target_compile_options(${name} PRIVATE ${PLIVEX_SYSTEM_FLAGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC pvplatform pvipp)
  set_property(GLOBAL APPEND PROPERTY PLIVEX_DRIVER_OBJECTS ${name})
endfunction()

# The deliverable: libplivexcap.so, built from every driver module.
function(plivex_finish_driver)
  get_property(mods GLOBAL PROPERTY PLIVEX_DRIVER_OBJECTS)
  set(objs)
  foreach(m ${mods})
    list(APPEND objs $<TARGET_OBJECTS:${m}>)
  endforeach()
  add_library(plivexcap SHARED ${objs})
  target_include_directories(plivexcap PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(plivexcap PUBLIC pvplatform pvipp)
  target_link_options(plivexcap PRIVATE -Wl,--no-undefined)
endfunction()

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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS ${name})
endfunction()
