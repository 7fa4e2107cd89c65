# What `cmake --install` puts in place: the module with its SONAME, the
# published header, numconv, a pkg-config file and a CMake package that
# gives the imported target numfilter::numfilter. `cpack -G DEB` in the
# build folder makes a Debian package of the same files.
include(CMakePackageConfigHelpers)

install(TARGETS numfilter EXPORT numfilterTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Runtime)
# The module of the 2013+ format is loaded by its run-time name only: it
# exports the same names as the XML module, so nothing links against it.
if(TARGET numfilter_iwa)
  install(TARGETS numfilter_iwa LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/numfilter/numfilter.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/numfilter)
if(TARGET numconv)
  install(TARGETS numconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The .pc file names its own place, so an installed tree can be moved.
file(RELATIVE_PATH NUMFILTER_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" NUMFILTER_PC_TO_PREFIX "${NUMFILTER_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/numfilter.pc.in ${PROJECT_BINARY_DIR}/numfilter.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/numfilter.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(EXPORT numfilterTargets NAMESPACE numfilter::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/numfilter)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/numfilterConfig.cmake.in
  ${PROJECT_BINARY_DIR}/numfilterConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/numfilter)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/numfilterConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/numfilterConfig.cmake ${PROJECT_BINARY_DIR}/numfilterConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/numfilter)

set(CPACK_PACKAGE_NAME numfilter)
set(CPACK_PACKAGE_VENDOR "numfilter developers")
set(CPACK_PACKAGE_CONTACT "numfilter developers <numfilter@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Numbers spreadsheet filter module, its C SDK and the numconv converter")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# Dependencies (libzip, zlib, the C++ runtime) from the binaries themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
