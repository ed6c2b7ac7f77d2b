# What `cmake --install` puts where, and the packages CPack makes of it.
#
# Linux (the usual places under the prefix; the .deb uses /usr):
#   bin/zk4update, bin/zk4update-cli, bin/zk4sim
#   /etc/zk4update.ini (<prefix>/etc for other prefixes), which the programs
#     read when there is none beside them
#   share/applications/zk4update.desktop, share/icons/hicolor/scalable/apps/zk4update.svg
#   share/zk4update/sounds/ (the two result sounds; the program carries them too)
# Windows: one folder, bin/, with the programs, zk4update.ini and Qt's
#   Japanese catalogue (qtbase_ja.qm) beside them and Qt's libraries and
#   plugins, put there by Qt's deployment tool, so that the folder runs on a
#   PC without Qt.

set(zk4_programs)
foreach(t zk4update zk4update-cli zk4sim)
  if(TARGET ${t})
    list(APPEND zk4_programs ${t})
  endif()
endforeach()
install(TARGETS ${zk4_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/zk4update.ini DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Qt's own texts (the file dialogs, the standard buttons) in Japanese: the
  # translation the build put beside the program (ZK4_QT_JA_QM, app/) goes
  # beside the installed one, where the program looks first.
  if(TARGET zk4update AND EXISTS "${CMAKE_BINARY_DIR}/bin/qtbase_ja.qm")
    install(FILES "${CMAKE_BINARY_DIR}/bin/qtbase_ja.qm" DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
else()
  install(FILES ${PROJECT_SOURCE_DIR}/resources/zk4update.ini DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR})
  if(TARGET zk4update)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/zk4update.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/zk4update.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  endif()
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
      install(SCRIPT ${zk4_deploy_script})
    endif()
  endforeach()
endif()

# --- Packages -------------------------------------------------------------------
set(CPACK_PACKAGE_NAME zk4update)
set(CPACK_PACKAGE_VENDOR "ZK4")
set(CPACK_PACKAGE_CONTACT "ZK4 firmware update tool maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware update tool for the ZK4 RFID reader/writer (M515V7)")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "zk4update finds the ZK4 RFID reader/writer on a serial port, switches it into program mode, and "
    "erases, programs and CRC-checks the firmware of its RX microcontroller. It comes as a Japanese desktop "
    "program (zk4update), a terminal edition for scripts and production lines (zk4update-cli) and a "
    "simulated reader/writer (zk4sim) to try it without hardware.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY zk4update)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  # The Qt libraries and the C++ runtime come from the programs' own links
  # (dpkg-shlibdeps); Japanese text needs a Japanese font, or every character
  # is an empty box, and Qt's own texts (file dialogs, standard buttons) need
  # Qt's catalogues, or they speak English.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-japanese-gothic, qt6-translations-l10n")
  # A real deployment edits /etc/zk4update.ini: an upgrade keeps those edits.
  set(zk4_conffiles ${CMAKE_BINARY_DIR}/packaging/conffiles)
  file(CONFIGURE OUTPUT ${zk4_conffiles} CONTENT "${CMAKE_INSTALL_FULL_SYSCONFDIR}/zk4update.ini\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${zk4_conffiles})
endif()
include(CPack)
