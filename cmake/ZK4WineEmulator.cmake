# A cross-built Windows program runs on this machine under Wine: CTest runs
# the tests through this emulator, and so does the build for a generator that
# is not built for the build machine. The Wine prefix lives in the build
# folder, so the build leaves nothing in the user's home.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()
find_program(ZK4_WINE NAMES wine wine64)
if(NOT ZK4_WINE)
  message(STATUS "Wine not found: the Windows programs build, but neither the tests nor the generators can run here")
  return()
endif()
set(ZK4_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix in which the cross-built programs run")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
