# Finds a Python 3 that imports numpy and pytest (Debian's python3-numpy and
# python3-pytest live under /usr/bin/python3, which need not be the first
# python3 on PATH). Sets FALVORET_PYTHON (empty when none) and
# FALVORET_PYTHON_MINOR.
set(FALVORET_PYTHON "" CACHE FILEPATH "Python 3 with numpy and pytest")
set(FALVORET_PYTHON_MINOR "")
if(NOT FALVORET_PYTHON)
  find_program(_fv_path_python NAMES python3)
  foreach(_candidate /usr/bin/python3 ${_fv_path_python})
    if(EXISTS "${_candidate}")
      execute_process(
        COMMAND "${_candidate}" -c "import numpy, pytest, sys; print(sys.version_info[1])"
        RESULT_VARIABLE _fv_rc OUTPUT_VARIABLE _fv_minor ERROR_QUIET
        OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(_fv_rc EQUAL 0)
        set(FALVORET_PYTHON "${_candidate}" CACHE FILEPATH "Python 3 with numpy and pytest" FORCE)
        break()
      endif()
    endif()
  endforeach()
endif()
if(FALVORET_PYTHON)
  execute_process(COMMAND "${FALVORET_PYTHON}" -c "import sys; print(sys.version_info[1])"
    OUTPUT_VARIABLE FALVORET_PYTHON_MINOR OUTPUT_STRIP_TRAILING_WHITESPACE)
  message(STATUS "Python for the falvoret package: ${FALVORET_PYTHON}")
else()
  message(STATUS "No Python 3 with numpy and pytest: the Python tests are skipped")
endif()
