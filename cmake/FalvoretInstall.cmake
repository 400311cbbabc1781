# Installation: the library with its SONAME links, the public headers, a CMake
# package (find_package(Falvoret 1.0), target Falvoret::Falvoret), falvoret.pc
# and the Python package. Everything is relocatable: `cmake --install build
# --prefix DIR` gives a tree that works wherever DIR is.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(FALVORET_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Falvoret" CACHE STRING
    "Where FalvoretConfig.cmake goes, relative to the prefix")
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR NOT FALVORET_PYTHON_MINOR)
  set(_fv_python_default "lib/python3/dist-packages")
else()
  set(_fv_python_default "lib/python3.${FALVORET_PYTHON_MINOR}/dist-packages")
endif()
set(FALVORET_PYTHON_DIR "${_fv_python_default}" CACHE STRING
    "Where the falvoret Python package goes, relative to the prefix")

target_include_directories(Falvoret PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS Falvoret EXPORT FalvoretTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT Runtime NAMELINK_COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/include/falvoret.h
  ${PROJECT_SOURCE_DIR}/include/falvoret.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
# The licence (Apache 2.0, OpenCV's, which the library links) and the changes.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/falvoret COMPONENT Runtime)

# OpenCV is linked privately into the shared library and appears in neither
# header, so the package needs no find_dependency and consumers no OpenCV.
install(EXPORT FalvoretTargets
  NAMESPACE Falvoret::
  DESTINATION ${FALVORET_CMAKE_DIR} COMPONENT Development)
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/FalvoretConfig.cmake.in
  ${PROJECT_BINARY_DIR}/FalvoretConfig.cmake
  INSTALL_DESTINATION ${FALVORET_CMAKE_DIR})
# Changing any of the nine exports bumps the major version, so any 1.x serves
# a host that asked for 1.0.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/FalvoretConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/FalvoretConfig.cmake
  ${PROJECT_BINARY_DIR}/FalvoretConfigVersion.cmake
  DESTINATION ${FALVORET_CMAKE_DIR} COMPONENT Development)

# pkg-config: the prefix is found from the .pc file's own place.
file(RELATIVE_PATH _fv_pc_to_prefix
  "/fv/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/fv")
string(REGEX REPLACE "/$" "" _fv_pc_to_prefix "${_fv_pc_to_prefix}")
set(FALVORET_PC_PREFIX "\${pcfiledir}/${_fv_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/falvoret.pc.in
  ${PROJECT_BINARY_DIR}/falvoret.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/falvoret.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)

# Python: the package plus a note of where the library lies relative to it.
file(RELATIVE_PATH _fv_py_to_lib
  "/fv/${FALVORET_PYTHON_DIR}/falvoret" "/fv/${CMAKE_INSTALL_LIBDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/falvoret_location.py.in
  ${PROJECT_BINARY_DIR}/python/_location.py @ONLY)
# The package reads its version and margins from a copy of falvoret.h.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/falvoret/
  DESTINATION ${FALVORET_PYTHON_DIR}/falvoret COMPONENT Python
  FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
install(FILES
  ${PROJECT_BINARY_DIR}/python/_location.py
  ${PROJECT_SOURCE_DIR}/include/falvoret.h
  DESTINATION ${FALVORET_PYTHON_DIR}/falvoret COMPONENT Python)
