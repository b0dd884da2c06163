# A Debian package of what `cmake --install` installs: `cpack` in the build folder writes
# corvanne_VERSION_ARCH.deb, its library dependencies found by dpkg-shlibdeps.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvanne)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Corvanne maintainers <maintainers@users.noreply.c-seed-1569ba3a.example>"
    CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "animated desktop wallpaper player")
set(CPACK_PACKAGE_DESCRIPTION
    "Corvanne plays a scene document - slides of pictures with a panning camera, particle systems, \
screen effects, text, 3D objects and sound - as the living background of an X11 desktop, with a tray \
icon and a settings dialog. It comes with a built-in scene and a collection of sample scenes, \
corvanne-render to render scenes to pictures or video frames without a display, and corvanne-doc \
to read and write scene documents as JSON.")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libepoxy opens OpenGL and EGL at run time, unseen by dpkg-shlibdeps; Mesa draws.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libegl1, libgl1")
# Mesa's drivers, the scene type's registration and the fonts texts are drawn with: used at run time,
# linked by nothing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libegl-mesa0, libgl1-mesa-dri, shared-mime-info, fonts-liberation2, fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
# Installed under /usr, with the install rules seeing that prefix (the user service names the
# installed program), the files staged through DESTDIR.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
include(CPack)
