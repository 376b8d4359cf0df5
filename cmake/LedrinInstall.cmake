# `cmake --install build --prefix DIR`. The program keeps the layout it has
# in the build: the executable, the engine library, the modules and the
# resources side by side in one folder (lib/ledrinpro), where each finds the
# others relative to itself; bin/ledrinpro links to the executable. The
# desktop entry, with the document types the program opens, and the icons go
# where desktops look for them.
include(GNUInstallDirs)
set(LEDRIN_INSTALL_BUNDLE ${CMAKE_INSTALL_LIBDIR}/ledrinpro)

set(ledrin_installed_modules "")
foreach(module ${LEDRIN_MODULES})
  list(APPEND ledrin_installed_modules ledrin_${module})
endforeach()
set_target_properties(ledrinpro kwpdfkit ${ledrin_installed_modules} LedrinOCR PROPERTIES INSTALL_RPATH "$ORIGIN")
# The recognition helper is started from the program's own folder.
install(TARGETS ledrinpro kwpdfkit ${ledrin_installed_modules} LedrinOCR
        RUNTIME DESTINATION ${LEDRIN_INSTALL_BUNDLE}
        LIBRARY DESTINATION ${LEDRIN_INSTALL_BUNDLE})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${LEDRIN_INSTALL_BUNDLE}/resources
        PATTERN CMakeLists.txt EXCLUDE
        PATTERN desktop EXCLUDE)

# A relative link, so the installed tree can move as a whole.
file(RELATIVE_PATH ledrin_link_target /${CMAKE_INSTALL_BINDIR} /${LEDRIN_INSTALL_BUNDLE}/ledrinpro)
set(ledrin_link ${CMAKE_BINARY_DIR}/install-links/ledrinpro)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
file(CREATE_LINK ${ledrin_link_target} ${ledrin_link} SYMBOLIC)
install(FILES ${ledrin_link} DESTINATION ${CMAKE_INSTALL_BINDIR})

set(ledrin_desktop ${PROJECT_SOURCE_DIR}/resources/desktop)
install(FILES ${ledrin_desktop}/ledrinpro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ledrin_desktop}/ledrinpro.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${ledrin_desktop}/icons/ledrinpro-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ledrinpro.png)
endforeach()

# Desktops look types and icons up in caches, not in the folders: refresh
# them after the files are in place. A staged install (DESTDIR) leaves that
# to the package's own scripts; a missing tool or a failing one is no reason
# to fail the install.
install(CODE "set(ledrin_datadir \"${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    if(IS_ABSOLUTE "${ledrin_datadir}")
      set(ledrin_share "${ledrin_datadir}")
    else()
      set(ledrin_share "${CMAKE_INSTALL_PREFIX}/${ledrin_datadir}")
    endif()
    find_program(ledrin_update_desktop_database update-desktop-database)
    if(ledrin_update_desktop_database)
      execute_process(COMMAND "${ledrin_update_desktop_database}" -q "${ledrin_share}/applications"
                      OUTPUT_QUIET ERROR_QUIET)
    endif()
    find_program(ledrin_update_icon_cache gtk-update-icon-cache)
    if(ledrin_update_icon_cache)
      execute_process(COMMAND "${ledrin_update_icon_cache}" -q -f -t "${ledrin_share}/icons/hicolor"
                      OUTPUT_QUIET ERROR_QUIET)
    endif()
  endif()
]])
