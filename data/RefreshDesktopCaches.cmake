# Run by `cmake --install` after the files are in place: refreshes the MIME database, the index of
# applications by MIME type and the icon cache under the install prefix. Skipped when staging into
# DESTDIR (cpack, distribution builds): the package's manager does it where the files end up.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(share "${CMAKE_INSTALL_PREFIX}/${CORVANNE_INSTALL_DATADIR}")
foreach(tool IN ITEMS update-mime-database update-desktop-database gtk-update-icon-cache)
  find_program(program ${tool} NO_CACHE)
  if(NOT program)
    message(STATUS "${tool} not found: its cache under ${share} is not refreshed")
  elseif(tool STREQUAL "update-mime-database")
    execute_process(COMMAND ${program} ${share}/mime)
  elseif(tool STREQUAL "update-desktop-database")
    execute_process(COMMAND ${program} -q ${share}/applications)
  elseif(EXISTS ${share}/icons/hicolor/index.theme)
    # Only a theme with its index has a cache; /usr/local's hicolor usually has none.
    execute_process(COMMAND ${program} -q -t ${share}/icons/hicolor)
  endif()
  unset(program)
endforeach()
