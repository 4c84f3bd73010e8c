# What `cmake --install` puts where, and the Debian package CPack makes of it.
#
#   bin/moyin, bin/moyin-cli          the programs
#   lib/moyin/libgrabber.so, libbass.so  their private libraries (moyin finds libgrabber.so
#                                     through its RUNPATH, libbass.so is looked up at run time)
#   share/moyin/Sound.dat             the sound pack
#   share/applications, share/metainfo, share/icons/hicolor, share/man/man1, share/doc/moyin
#
# The programs find lib/moyin and share/moyin relative to their own folder (TlmPath), so the tree
# works under any prefix. These two names must stay in step with TlmPath::SearchFolders.
set(MOYIN_INSTALL_LIBDIR lib/moyin)
set(MOYIN_INSTALL_DATADIR share/moyin)

set_target_properties(moyin PROPERTIES INSTALL_RPATH "$ORIGIN/../${MOYIN_INSTALL_LIBDIR}")
set_target_properties(moyin-cli grabber bass PROPERTIES INSTALL_RPATH "")

install(TARGETS moyin moyin-cli RUNTIME DESTINATION bin)
install(TARGETS grabber bass LIBRARY DESTINATION ${MOYIN_INSTALL_LIBDIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${MOYIN_BIN_DIR}/Sound.dat DESTINATION ${MOYIN_INSTALL_DATADIR})

install(FILES data/${MOYIN_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${MOYIN_DATA_DOC_DIR}/${MOYIN_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES data/${MOYIN_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps)
install(DIRECTORY ${MOYIN_ICON_DIR}/ DESTINATION share/icons/hicolor)
install(FILES ${MOYIN_DATA_DOC_DIR}/moyin.1.gz ${MOYIN_DATA_DOC_DIR}/moyin-cli.1.gz DESTINATION share/man/man1)
install(FILES data/copyright ${MOYIN_DATA_DOC_DIR}/changelog.gz DESTINATION share/doc/moyin)

# The .deb: moyin_<version>_<arch>.deb, installed under /usr. Libraries the programs link come from
# dpkg-shlibdeps; what they load at run time (the fonts for the Chinese interface, the icon theme of
# the message boxes, Qt's WebP and TIFF readers) is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME moyin)
set(CPACK_PACKAGE_VENDOR "The Moyin developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Moyin developers <moyin@example.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "put text and image watermarks on pictures")
set(CPACK_PACKAGE_DESCRIPTION
    "Moyin puts text and image watermarks on pictures: one picture at a time\n\
in an interactive workspace, or a whole folder in a batch, into a folder or\n\
one ZIP archive. It keeps a library of watermark logos, adjusts the base\n\
picture (size, opacity, grayscale), captures the screen and plays click\n\
sounds. Its interface is Chinese or English. The command-line tool moyin-cli does the\n\
same work without a window.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Moyin developers <moyin@example.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.example.com/moyin")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's translations: the file, colour and font dialogs speak the interface's language.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-wqy-microhei | fonts-noto-cjk, adwaita-icon-theme, qt6-image-formats-plugins, qt6-translations-l10n")
# On a Wayland desktop: Qt's own platform there, and the portal the screen capture goes through.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, xdg-desktop-portal")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
