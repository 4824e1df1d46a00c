# The Debian package: `make package` builds it in a tree of its own with the portable whisper.cpp
# (a package runs on processors other than the builder's); `cpack` in any tree packages that
# tree's program and libraries the same way.
#
# /usr/lib/wortfang holds the program with whisper.cpp beside it: the program opens libwhisper.so
# from its own folder, libwhisper finds ggml through its run path ($ORIGIN), and ggml looks for
# its CPU back ends beside the executable. /usr/bin/wortfang is a link to it; the program's path
# is the link's target, so all of this holds when it is started as `wortfang`.

set(paket_bibliotheken lib/wortfang)
set(paket_dokumente share/doc/wortfang)
set(paket_bau ${CMAKE_BINARY_DIR}/paket-dateien)
set(paket_quellen ${CMAKE_SOURCE_DIR}/packaging/linux)
set(WORTFANG_PAKET_BETREUER "WortFang-Team <paket@wortfang.example>" CACHE STRING "Maintainer of the Debian package")
set(WORTFANG_PAKET_REVISION 1 CACHE STRING "Debian revision of the package")

install(TARGETS wortfang RUNTIME DESTINATION ${paket_bibliotheken})
file(MAKE_DIRECTORY ${paket_bau})
file(CREATE_LINK ../${paket_bibliotheken}/wortfang ${paket_bau}/wortfang SYMBOLIC)
install(FILES ${paket_bau}/wortfang DESTINATION bin)
install(DIRECTORY ${WHISPER_BUILD}/bin/ DESTINATION ${paket_bibliotheken}
        FILES_MATCHING PATTERN "libwhisper.so" PATTERN "libggml*.so")
# Stripping (CPACK_STRIP_FILES) reaches only targets of this project; the libraries come from
# whisper.cpp's own build, and which CPU back ends it made is known only once it has run.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    file(GLOB bibliotheken \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${paket_bibliotheken}/*.so\")
    foreach(bibliothek IN LISTS bibliotheken)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
                              \${bibliothek} COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# Models folder (with its note), sample recording, tray pictures; never models someone put into
# the checkout's folder.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION share/wortfang
        FILES_MATCHING PATTERN "README.md" PATTERN "*.wav" PATTERN "*.png")

install(FILES ${paket_quellen}/de.wortfang.WortFang.desktop DESTINATION share/applications)
install(FILES ${paket_quellen}/de.wortfang.WortFang.metainfo.xml DESTINATION share/metainfo)
# The tray's idle picture is the program's icon; tools/tray_bilder.py --symbole draws the larger ones.
install(FILES ${CMAKE_SOURCE_DIR}/resources/tray/idle.png DESTINATION share/icons/hicolor/32x32/apps RENAME wortfang.png)
foreach(groesse 48 64 128 256)
  install(FILES ${paket_quellen}/icons/${groesse}x${groesse}/wortfang.png
          DESTINATION share/icons/hicolor/${groesse}x${groesse}/apps)
endforeach()

# Debian wants a copyright file naming what the package carries (here also whisper.cpp's and
# ggml's licence), a compressed changelog whose newest entry is this version, and a manual page.
set(paket_version ${PROJECT_VERSION}-${WORTFANG_PAKET_REVISION})
file(READ ${paket_quellen}/copyright paket_copyright)
file(READ ${WHISPER_SOURCE}/LICENSE whisper_lizenz)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" whisper_copyright "${whisper_lizenz}")
set(whisper_copyright "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n+$" "" whisper_lizenz "${whisper_lizenz}")
string(REPLACE "\n" "\n " whisper_lizenz "${whisper_lizenz}")
string(REPLACE "\n \n" "\n .\n" whisper_lizenz "${whisper_lizenz}")
file(WRITE ${paket_bau}/copyright "${paket_copyright}Copyright: ${whisper_copyright}\nLicense: MIT\n ${whisper_lizenz}\n")
string(TIMESTAMP paket_datum "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${paket_bau}/changelog.Debian
     "wortfang (${paket_version}) unstable; urgency=medium\n\n"
     "  * WortFang ${PROJECT_VERSION}, built from its repository.\n\n"
     " -- ${WORTFANG_PAKET_BETREUER}  ${paket_datum}\n")
configure_file(${paket_quellen}/wortfang.1 ${paket_bau}/wortfang.1 COPYONLY)
execute_process(COMMAND gzip -9nf ${paket_bau}/changelog.Debian ${paket_bau}/wortfang.1 COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${paket_bau}/copyright ${paket_bau}/changelog.Debian.gz DESTINATION ${paket_dokumente})
install(FILES ${paket_bau}/wortfang.1.gz DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wortfang)
set(CPACK_PACKAGE_VENDOR "WortFang-Team")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${WORTFANG_PAKET_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${WORTFANG_PAKET_BETREUER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# (CPack indents the lines after the first itself.)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "dictation into any program by a shortcut
WortFang records while you speak, recognises the text and inserts it into the
program you were typing in. Recognition runs on this computer with whisper.cpp
(models are loaded from inside the program) or, if chosen, with a service on
the network.")
# What the program links, found by dpkg-shlibdeps; what it only reaches at run time on top: the
# web views' sound (tones, level meter) and the emoji of menus and pages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# (searched from the staging folder, which holds the prefix)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${paket_bibliotheken})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-pulseaudio")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
