# GoogleTest for the test programs: the installed package, or else its source
# built with the project. A cross build always takes the source, as the build
# machine's library cannot be linked into a program for another system
# (Debian's googletest package puts the source in /usr/src/googletest).
set(ZK4_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest source, built with the project when cross-compiling or when no installed GoogleTest is found")
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest QUIET)
endif()
if(NOT TARGET GTest::gtest)
  if(NOT EXISTS "${ZK4_GTEST_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest not found: install it (Debian: googletest libgtest-dev), "
                        "set ZK4_GTEST_SOURCE_DIR to its source, or configure with -DBUILD_TESTING=OFF")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # MSVC: the same C runtime as the project's own code.
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${ZK4_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Older GoogleTest sources name their targets without the namespace.
  foreach(lib gtest gtest_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endif()
