# Build conventions shared by every folder.

# Flags of the system's own code (driver, SDK, plug-in).
set(PLIVEX_SYSTEM_FLAGS -fno-exceptions -fno-rtti -Wall -Wextra)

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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
