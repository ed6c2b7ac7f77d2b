# nlohmann-json (Debian: nlohmann-json3-dev, header-only) as the target
# zk4_json. The header is the build machine's in both builds: a Windows
# cross-build looks only in the target's tree (cmake/mingw-w64-x86_64.cmake),
# and /usr/include as an include folder would put the build machine's C
# headers before mingw-w64's, so there the header folder is copied into the
# build folder and found there.
find_path(ZK4_NLOHMANN_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include /usr/local/include
  NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZK4_NLOHMANN_JSON_INCLUDE)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev (scripts/deps.sh does)")
endif()
add_library(zk4_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(zk4_json_copy ${CMAKE_BINARY_DIR}/third-party/include)
  file(COPY ${ZK4_NLOHMANN_JSON_INCLUDE}/nlohmann DESTINATION ${zk4_json_copy})
  target_include_directories(zk4_json SYSTEM INTERFACE ${zk4_json_copy})
else()
  # A folder the compiler searches anyway is left out of the flags.
  target_include_directories(zk4_json SYSTEM INTERFACE ${ZK4_NLOHMANN_JSON_INCLUDE})
endif()
