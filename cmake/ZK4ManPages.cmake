# The manual pages, made at build time by help2man from each program's own
# --help and --version and a hand-written include file
# (resources/linux/man/<program>.h2m: the name line, more description, the
# examples, files, environment and see-also), so that an option added to a
# program reaches its page without anyone writing it twice. Installed
# compressed into share/man/man1, each with its program's component.
#
# Made only where the build's programs run here and help2man is there: not
# in a cross build, nor in a sanitizer or fuzzing build (its programs are for
# the tests). -DZK4_MAN_PAGES=OFF leaves them out.
find_program(ZK4_HELP2MAN help2man)
set(zk4_man_default OFF)
if(ZK4_HELP2MAN AND NOT CMAKE_CROSSCOMPILING AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(zk4_man_default ON)
endif()
option(ZK4_MAN_PAGES "Make and install the manual pages with help2man" ${zk4_man_default})
if(ZK4_MAN_PAGES AND NOT ZK4_HELP2MAN)
  message(FATAL_ERROR "ZK4_MAN_PAGES needs help2man (Debian package help2man)")
endif()
if(NOT ZK4_MAN_PAGES)
  return()
endif()

set(zk4_man_dir ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${zk4_man_dir})
set(zk4_man_pages)
foreach(program_component zk4update-cli:cli zk4sim:cli zk4update:app)
  string(REPLACE ":" ";" pc ${program_component})
  list(GET pc 0 program)
  list(GET pc 1 component)
  if(NOT TARGET ${program})
    continue()
  endif()
  set(include ${PROJECT_SOURCE_DIR}/resources/linux/man/${program}.h2m)
  set(page ${zk4_man_dir}/${program}.1)
  # The desktop program reads its options before it needs a display; the
  # pages hold Japanese (the steps, the dialogs), which help2man keeps only
  # when told the locale is UTF-8.
  add_custom_command(
    OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${ZK4_HELP2MAN} --no-info --locale=C.UTF-8 --section=1 "--manual=User Commands"
            "--source=zk4update ${PROJECT_VERSION}" --include=${include} --output=${page} $<TARGET_FILE:${program}>
    COMMAND gzip -9n -k -f ${page}
    DEPENDS ${program} ${include}
    COMMENT "Manual page ${program}(1)"
    VERBATIM)
  list(APPEND zk4_man_pages ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()
add_custom_target(zk4_man_pages ALL DEPENDS ${zk4_man_pages})
