# The Debian packages (`make package`, CPack's DEB generator, one package per install component):
# elvotrack (component app: the desktop app) and elvotrack-server (component server: the server as
# a system service). The programs' own CMakeLists install their binaries and desktop files; this
# adds the manual pages, the documents Debian asks for and the service's files.
find_program(ELVO_GZIP gzip REQUIRED)
find_program(ELVO_HELP2MAN help2man REQUIRED)
set(ELVO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(ELVO_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${ELVO_PACKAGING_OUT})

# Debian wants documents and manual pages gzipped at the highest level without a time stamp.
function(elvo_gzip input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${ELVO_GZIP} -9nc ${input} > ${output}
    DEPENDS ${input}
    COMMENT "Compressing ${output}")
endfunction()

# The server's manual page is made from its --help, so it lists every option of the option table.
set(ELVO_SERVER_MAN ${ELVO_PACKAGING_OUT}/elvotrack-server.1)
add_custom_command(OUTPUT ${ELVO_SERVER_MAN}
  COMMAND ${ELVO_HELP2MAN} --no-info --section=1 --version-string=${ELVO_SUITE_VERSION}
    --include=${PROJECT_SOURCE_DIR}/server/data/elvotrack-server.h2m
    --output=${ELVO_SERVER_MAN} $<TARGET_FILE:elvotrack-server>
  DEPENDS elvotrack-server ${PROJECT_SOURCE_DIR}/server/data/elvotrack-server.h2m
  COMMENT "Writing the server's manual page")
elvo_gzip(${ELVO_SERVER_MAN} ${ELVO_SERVER_MAN}.gz)
elvo_gzip(${PROJECT_SOURCE_DIR}/host/data/elvotrack.1 ${ELVO_PACKAGING_OUT}/elvotrack.1.gz)
elvo_gzip(${ELVO_PACKAGING_DIR}/changelog ${ELVO_PACKAGING_OUT}/changelog.Debian.gz)
add_custom_target(elvo_packaging_files ALL DEPENDS
  ${ELVO_SERVER_MAN}.gz ${ELVO_PACKAGING_OUT}/elvotrack.1.gz
  ${ELVO_PACKAGING_OUT}/changelog.Debian.gz)

install(FILES ${ELVO_PACKAGING_OUT}/elvotrack.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT app)
install(FILES ${ELVO_SERVER_MAN}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT server)
foreach(component app server)
  set(package elvotrack)
  if(component STREQUAL "server")
    set(package elvotrack-server)
  endif()
  install(FILES ${ELVO_PACKAGING_DIR}/copyright ${ELVO_PACKAGING_OUT}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component}
    EXCLUDE_FROM_ALL)
endforeach()
# The service's unit and configuration sit at the system's own places, so only the package
# installs them (never `make install` into a prefix).
install(FILES ${PROJECT_SOURCE_DIR}/server/data/elvotrack-server.service
  DESTINATION /lib/systemd/system COMPONENT server EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/server/data/server.conf
  DESTINATION /etc/elvotrack-server COMPONENT server EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME elvotrack)
set(CPACK_PACKAGE_VENDOR ElvoOffice)
set(CPACK_PACKAGE_VERSION ${ELVO_SUITE_VERSION})
set(CPACK_PACKAGE_CONTACT "ElvoTrack developers <track@elvooffice.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL app server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SOURCE elvotrack)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://track.elvooffice.com/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_APP_PACKAGE_NAME elvotrack)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION x11)
# xdg-open takes the person to the sign-in page and opens links.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS xdg-utils)
set(CPACK_COMPONENT_APP_DESCRIPTION "board-and-task tracker for the desktop
ElvoTrack shows every board you take part in, how far along each one is,
and the work that needs attention: blocked, failed, overdue and stale tasks.
You create, edit, move, link, archive and delete tasks, subtasks and notes,
alongside your team without overwriting each other's changes, and keep
working from the last good copy while offline.
.
It talks to a Track server, such as the one in the package elvotrack-server.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME elvotrack-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION web)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  ${ELVO_PACKAGING_DIR}/elvotrack-server/conffiles ${ELVO_PACKAGING_DIR}/elvotrack-server/postinst
  ${ELVO_PACKAGING_DIR}/elvotrack-server/prerm ${ELVO_PACKAGING_DIR}/elvotrack-server/postrm)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "Track server for ElvoTrack
The server ElvoTrack and its web build talk to: the Track API, the account
site that signs devices in, and the web build of ElvoTrack. It keeps its
data in a SQLite database under /var/lib/elvotrack-server and runs as a
systemd service under its own system user, configured in
/etc/elvotrack-server/server.conf.")

include(CPack)
