# zk4_windows_manifest(<target>): embeds the tool's application manifest
# (resources/windows/zk4update.manifest) into a Windows program, so that it
# runs with the user's rights and may open paths longer than 260 characters.
# The test programs carry it too: they meet the paths the programs meet.
# Elsewhere it does nothing.
set(ZK4_WINDOWS_MANIFEST ${CMAKE_CURRENT_LIST_DIR}/../resources/windows/zk4update.manifest)
cmake_path(NORMAL_PATH ZK4_WINDOWS_MANIFEST)
if(WIN32 AND NOT MSVC)
  # MinGW's linker takes the manifest as resource 1 of type 24 (RT_MANIFEST).
  enable_language(RC)
  set(ZK4_WINDOWS_MANIFEST_RC ${CMAKE_BINARY_DIR}/windows/zk4update-manifest.rc)
  file(CONFIGURE OUTPUT ${ZK4_WINDOWS_MANIFEST_RC} CONTENT "1 24 \"${ZK4_WINDOWS_MANIFEST}\"\n")
endif()

function(zk4_windows_manifest target)
  if(NOT WIN32)
    return()
  endif()
  if(MSVC)
    target_sources(${target} PRIVATE ${ZK4_WINDOWS_MANIFEST})
  else()
    target_sources(${target} PRIVATE ${ZK4_WINDOWS_MANIFEST_RC})
    set_property(SOURCE ${ZK4_WINDOWS_MANIFEST_RC} APPEND PROPERTY OBJECT_DEPENDS ${ZK4_WINDOWS_MANIFEST})
  endif()
endfunction()
