# What `cmake --install` puts where, and the packages CPack makes of it.
#
# Two components, one package each:
#   cli: the terminal edition and the simulator, which need no Qt, and the
#        files both programs read (the deployment settings file);
#   app: the desktop program and what only it uses (Qt's deployment, the
#        desktop entry, the icon, the sounds).
#
# Linux (the usual places under the prefix; the .debs use /usr):
#   bin/zk4update-cli, bin/zk4sim, /etc/zk4update.ini (<prefix>/etc for other
#     prefixes), which the programs read when there is none beside them: cli
#   share/man/man1/zk4update-cli.1.gz, zk4sim.1.gz (made by help2man from
#     the programs' --help and resources/linux/man/<program>.h2m),
#     share/bash-completion/completions/zk4update-cli, zk4sim (both
#     resources/linux/bash-completion/zk4update), and
#     share/doc/zk4update-cli/{copyright,changelog.gz}: cli
#   bin/zk4update, share/applications/zk4update.desktop,
#     share/icons/hicolor/scalable/apps/zk4update.svg, share/zk4update/sounds/
#     (the two result sounds; the program carries them too),
#     share/man/man1/zk4update.1.gz, share/doc/zk4update/{copyright,
#     changelog.gz}: app
# Windows: one folder, bin/, with the programs, zk4update.ini and a short
#   Japanese README (README-ja.txt) beside them (cli), and for the desktop
#   program Qt's Japanese catalogue (qtbase_ja.qm) and Qt's libraries and
#   plugins, put there by Qt's deployment tool, so that the folder runs on a
#   PC without Qt (app).

foreach(t zk4update-cli zk4sim)
  if(TARGET ${t})
    install(TARGETS ${t} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
  endif()
endforeach()
if(TARGET zk4update)
  install(TARGETS zk4update RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
endif()

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/zk4update.ini DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
  # Notepad's own form: a byte-order mark (in the file) and CR LF.
  set(ZK4_VERSION ${PROJECT_VERSION})
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/README-ja.txt ${CMAKE_BINARY_DIR}/packaging/README-ja.txt
                 @ONLY NEWLINE_STYLE WIN32)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README-ja.txt DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
  # Qt's own texts (the file dialogs, the standard buttons) in Japanese: the
  # translation the build put beside the program (ZK4_QT_JA_QM, app/) goes
  # beside the installed one, where the program looks first.
  if(TARGET zk4update AND EXISTS "${CMAKE_BINARY_DIR}/bin/qtbase_ja.qm")
    install(FILES "${CMAKE_BINARY_DIR}/bin/qtbase_ja.qm" DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
  endif()
else()
  install(FILES ${PROJECT_SOURCE_DIR}/resources/zk4update.ini DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}
          COMPONENT cli)
  if(TARGET zk4update)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/zk4update.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT app)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/zk4update.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT app)
  endif()
  include(ZK4ManPages)
  set(zk4_completions ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  foreach(t zk4update-cli zk4sim)
    if(TARGET ${t})
      # One file for both programs, under each one's name (bash-completion
      # loads a command's completion by its name).
      install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/bash-completion/zk4update DESTINATION ${zk4_completions}
              RENAME ${t} COMPONENT cli)
    endif()
  endforeach()
  # Each package's copyright (the project's licence, machine-readable) and
  # changelog, in the package's own documentation folder. The packages are
  # native: the changelog is changelog.gz, compressed as Debian compresses it.
  set(zk4_changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(OUTPUT ${zk4_changelog_gz}
                     COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/resources/linux/changelog
                             ${CMAKE_BINARY_DIR}/packaging/changelog
                     COMMAND gzip -9n -f ${CMAKE_BINARY_DIR}/packaging/changelog
                     DEPENDS ${PROJECT_SOURCE_DIR}/resources/linux/changelog VERBATIM)
  add_custom_target(zk4_changelog ALL DEPENDS ${zk4_changelog_gz})
  set(zk4_doc_packages cli zk4update-cli)
  if(TARGET zk4update)
    list(APPEND zk4_doc_packages app zk4update)
  endif()
  while(zk4_doc_packages)
    list(POP_FRONT zk4_doc_packages component package)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/copyright ${zk4_changelog_gz}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  endwhile()
endif()

# Qt's deployment step: on Windows it copies Qt's DLLs and plugins beside
# the programs (windeployqt). On Linux the distribution's Qt packages are the
# runtime (the .deb depends on them): Qt 6.4 only says it skips the step, and
# from Qt 6.5 on, which would copy Qt into the package, it is off unless asked.
if(NOT ZK4_WITH_QT)
  set(zk4_deploy_default OFF)
elseif(WIN32 OR APPLE OR Qt6_VERSION VERSION_LESS 6.5)
  set(zk4_deploy_default ON)
else()
  set(zk4_deploy_default OFF)
endif()
option(ZK4_DEPLOY_QT "cmake --install also runs Qt's deployment step for the programs" ${zk4_deploy_default})
if(ZK4_DEPLOY_QT)
  # The terminal edition has no Qt to deploy.
  foreach(t zk4update)
    if(TARGET ${t})
      qt_generate_deploy_app_script(TARGET ${t} FILENAME_VARIABLE zk4_deploy_script NO_UNSUPPORTED_PLATFORM_ERROR)
      install(SCRIPT ${zk4_deploy_script} COMPONENT app)
    endif()
  endforeach()
endif()

# --- Packages -------------------------------------------------------------------
set(CPACK_PACKAGE_NAME zk4update)
set(CPACK_PACKAGE_VENDOR "ZK4")
set(CPACK_PACKAGE_CONTACT "ZK4 firmware update tool maintainers")
# The packages' Maintainer field: a name and an address (a release names the
# team's own).
set(ZK4_DEB_MAINTAINER "The zk4update authors <zk4update@example.org>" CACHE STRING
    "Maintainer of the .debs: Name <address>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZK4_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware update tool for the ZK4 RFID reader/writer (M515V7)")
set(CPACK_PACKAGE_INSTALL_DIRECTORY zk4update)
set(CPACK_STRIP_FILES ON)
set(zk4_components cli)
if(TARGET zk4update)
  list(APPEND zk4_components app)
endif()
set(CPACK_COMPONENTS_ALL ${zk4_components})
if(WIN32)
  # One zip of the terminal edition (and, with Qt, the desktop program):
  # zk4update-cli-<version>-win64.zip, its files in one folder of that name.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  if(NOT TARGET zk4update)
    set(CPACK_PACKAGE_FILE_NAME zk4update-cli-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME zk4update-${PROJECT_VERSION}-win64)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  # The C++ runtime (and for the desktop program Qt's libraries) come from
  # the programs' own links (dpkg-shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Folders as Debian has them, whatever the umask of whoever packs.
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

  # zk4update-cli: the terminal edition and the simulator, and the settings
  # file. It once came inside the zk4update package: it replaces the files
  # an older zk4update holds.
  set(CPACK_DEBIAN_CLI_PACKAGE_NAME zk4update-cli)
  set(CPACK_DEBIAN_CLI_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_CLI_PACKAGE_BREAKS "zk4update (<< ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_CLI_PACKAGE_REPLACES "zk4update (<< ${PROJECT_VERSION})")
  # The control file's description, in lines of less than 80 columns.
  string(CONCAT CPACK_DEBIAN_CLI_DESCRIPTION
      "The terminal edition: zk4update-cli finds the ZK4 RFID reader/writer on a\n"
      "serial port, switches it into program mode, and erases, programs and\n"
      "CRC-checks the firmware of its RX microcontroller, for scripts and\n"
      "production lines; it needs no graphical libraries. zk4sim, a simulated\n"
      "reader/writer, tries it without hardware.")
  # A real deployment edits /etc/zk4update.ini: an upgrade keeps those edits.
  set(zk4_conffiles ${CMAKE_BINARY_DIR}/packaging/conffiles)
  file(CONFIGURE OUTPUT ${zk4_conffiles} CONTENT "${CMAKE_INSTALL_FULL_SYSCONFDIR}/zk4update.ini\n")
  set(CPACK_DEBIAN_CLI_PACKAGE_CONTROL_EXTRA ${zk4_conffiles})

  # zk4update: the desktop program, on the terminal edition's package for the
  # settings file. Japanese text needs a Japanese font, or every character is
  # an empty box, and Qt's own texts (file dialogs, standard buttons) need
  # Qt's catalogues, or they speak English.
  set(CPACK_DEBIAN_APP_PACKAGE_NAME zk4update)
  set(CPACK_DEBIAN_APP_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS
      "zk4update-cli (= ${PROJECT_VERSION}), fonts-ipafont-gothic | fonts-japanese-gothic, qt6-translations-l10n")
  string(CONCAT CPACK_DEBIAN_APP_DESCRIPTION
      "The desktop program: zk4update is the Japanese desktop program that finds\n"
      "the ZK4 RFID reader/writer on a serial port and replaces the firmware of\n"
      "its RX microcontroller. The terminal edition and the settings file come\n"
      "with zk4update-cli.\n")
endif()
include(CPack)
