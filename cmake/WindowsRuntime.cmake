# What the Windows programs load at run time, placed beside them in the build tree so that they
# run from there (under Wine too): the mingw runtime, the Qt libraries with their plugins in
# the folders Qt searches below the program's own, and QtKeychain. The prefix is the one
# scripts/windows-toolchain built, which holds all of them.
if(NOT TOLVANE_WINDOWS_PREFIX)
  get_filename_component(TOLVANE_WINDOWS_PREFIX "${Qt6_DIR}/../../.." ABSOLUTE)
endif()
file(GLOB TOLVANE_RUNTIME_DLLS "${TOLVANE_WINDOWS_PREFIX}/bin/*.dll")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll Qt6Core.dll)
  if(NOT EXISTS "${TOLVANE_WINDOWS_PREFIX}/bin/${dll}")
    message(FATAL_ERROR "${dll} is not in ${TOLVANE_WINDOWS_PREFIX}/bin: run scripts/windows-toolchain")
  endif()
endforeach()
set(TOLVANE_RUNTIME_PLUGINS platforms styles tls imageformats)
file(COPY ${TOLVANE_RUNTIME_DLLS} DESTINATION ${CMAKE_BINARY_DIR})
foreach(kind ${TOLVANE_RUNTIME_PLUGINS})
  if(EXISTS "${TOLVANE_WINDOWS_PREFIX}/plugins/${kind}")
    file(COPY "${TOLVANE_WINDOWS_PREFIX}/plugins/${kind}" DESTINATION ${CMAKE_BINARY_DIR}
         FILES_MATCHING PATTERN "*.dll")
  endif()
endforeach()

# Qt's own texts (its standard buttons) in the program's languages. Qt finds them, and its
# plugins, through qt.conf beside the programs: its paths are relative to their folder.
file(GLOB TOLVANE_QT_TRANSLATIONS /usr/share/qt6/translations/qtbase_es.qm
     /usr/share/qt6/translations/qtbase_fr.qm /usr/share/qt6/translations/qtbase_en.qm)
file(COPY ${TOLVANE_QT_TRANSLATIONS} DESTINATION ${CMAKE_BINARY_DIR}/translations)
file(WRITE ${CMAKE_BINARY_DIR}/qt.conf "[Paths]\nPrefix=.\nPlugins=.\nTranslations=translations\n")

# What the installer and the zip carry (scripts/package-windows installs this tree), the one
# list of it: the programs, the keyring module, the libraries they load (not Qt's test library
# nor its OpenGL ones, which nothing here loads), the plugins the window and the mail use (PNG,
# the only image format, is built into Qt's GUI library), Qt's own texts with the qt.conf that
# points Qt at them, and the icon.
set(TOLVANE_SHIPPED_LIBRARIES libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll Qt6Core.dll
    Qt6Gui.dll Qt6Network.dll Qt6Widgets.dll libqt6keychain.dll)
set(TOLVANE_SHIPPED_PLUGINS platforms/qwindows.dll styles/qwindowsvistastyle.dll
    tls/qschannelbackend.dll)
install(TARGETS tolvane tolvane-nox RUNTIME DESTINATION .)
install(TARGETS tolvane-keyring LIBRARY DESTINATION . RUNTIME DESTINATION .)
foreach(dll ${TOLVANE_SHIPPED_LIBRARIES})
  install(FILES "${TOLVANE_WINDOWS_PREFIX}/bin/${dll}" DESTINATION .)
endforeach()
foreach(plugin ${TOLVANE_SHIPPED_PLUGINS})
  get_filename_component(kind "${plugin}" DIRECTORY)
  install(FILES "${TOLVANE_WINDOWS_PREFIX}/plugins/${plugin}" DESTINATION ${kind})
endforeach()
install(FILES ${TOLVANE_QT_TRANSLATIONS} DESTINATION translations)
install(FILES ${CMAKE_BINARY_DIR}/qt.conf dist/windows/tolvane.ico DESTINATION .)

enable_language(RC)
# The programs' icon and version resource (product name and the project's version), as
# Explorer and Apps & features show them.
foreach(program tolvane tolvane-nox)
  set(TOLVANE_RC_NAME ${program})
  configure_file(dist/windows/version.rc.in ${CMAKE_BINARY_DIR}/${program}.rc @ONLY)
  target_sources(${program} PRIVATE ${CMAKE_BINARY_DIR}/${program}.rc)
endforeach()
