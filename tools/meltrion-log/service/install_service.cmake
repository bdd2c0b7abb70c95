# Run by cmake --install (and by cpack) with the prefix of that install. A relative folder
# lies under the prefix, except under /usr, the package's prefix: Debian 12 keeps units and
# rules under /lib, where its lintian wants a package to put them, and the conf under /etc, as
# GNUInstallDirs puts the configuration of the prefix /usr.
macro(meltrion_install_service_file folder file)
  if(IS_ABSOLUTE "${folder}")
    set(meltrion_destination "${folder}")
  elseif(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(meltrion_destination "/${folder}")
  else()
    set(meltrion_destination "${CMAKE_INSTALL_PREFIX}/${folder}")
  endif()
  # file(INSTALL) adds DESTDIR and notes the file in the install manifest.
  file(INSTALL DESTINATION "${meltrion_destination}" TYPE FILE FILES "${meltrion_service_files}/${file}")
endmacro()

meltrion_install_service_file("${meltrion_unit_dir}" meltrion-log@.service)
meltrion_install_service_file("${meltrion_rules_dir}" 70-meltrion-log.rules)
meltrion_install_service_file("${meltrion_conf_dir}" example.conf)
