# Finds OpenCV modules installed as plain headers and libraries (Debian's
# libopencv-<module>-dev packages ship no CMake config or .pc file).
#
#   find_package(OpenCVModules REQUIRED COMPONENTS core imgproc [imgcodecs])
#
# Defines the imported targets OpenCV::<module> and OpenCVModules_INCLUDE_DIR.

find_path(OpenCVModules_INCLUDE_DIR
  NAMES opencv2/core.hpp
  PATH_SUFFIXES opencv4)

if(NOT OpenCVModules_FIND_COMPONENTS)
  set(OpenCVModules_FIND_COMPONENTS core)
endif()

set(_fv_cv_required OpenCVModules_INCLUDE_DIR)
foreach(_module IN LISTS OpenCVModules_FIND_COMPONENTS)
  find_library(OpenCVModules_${_module}_LIBRARY NAMES opencv_${_module})
  if(OpenCVModules_${_module}_LIBRARY AND OpenCVModules_INCLUDE_DIR)
    set(OpenCVModules_${_module}_FOUND TRUE)
    if(NOT TARGET OpenCV::${_module})
      add_library(OpenCV::${_module} UNKNOWN IMPORTED)
      set_target_properties(OpenCV::${_module} PROPERTIES
        IMPORTED_LOCATION "${OpenCVModules_${_module}_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${OpenCVModules_INCLUDE_DIR}")
      # Marked as system headers so that our warnings-as-errors stay ours.
      set_property(TARGET OpenCV::${_module} PROPERTY
        INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${OpenCVModules_INCLUDE_DIR}")
    endif()
  endif()
  mark_as_advanced(OpenCVModules_${_module}_LIBRARY)
endforeach()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenCVModules
  REQUIRED_VARS ${_fv_cv_required}
  HANDLE_COMPONENTS)
mark_as_advanced(OpenCVModules_INCLUDE_DIR)
