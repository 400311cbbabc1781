# Java hosts: finds a JDK (17 or later) and JNA, and sets FALVORET_JAVA, on by
# default when both are there, and always in a test build, so that a suite
# without its Java tests fails to configure instead of passing without them.
# Sanitized and fuzz builds leave Java out: a JVM would need the sanitizer
# runtime preloaded, and its own signal use makes sanitizer reports
# meaningless.
find_package(Java 17 COMPONENTS Development QUIET)
set(_fv_java_default OFF)
if(Java_FOUND)
  include(UseJava)
  find_jar(FALVORET_JNA_JAR NAMES jna DOC "JNA's jar (Debian's libjna-java)")
endif()
if(NOT FALVORET_SANITIZED AND NOT FALVORET_FUZZ AND (FALVORET_BUILD_TESTS OR (Java_FOUND AND FALVORET_JNA_JAR)))
  set(_fv_java_default ON)
endif()
option(FALVORET_JAVA "Build the Java binding (JNA) and the ImageJ plugin" ${_fv_java_default})
if(FALVORET_JAVA)
  if(NOT Java_FOUND OR NOT FALVORET_JNA_JAR)
    message(FATAL_ERROR "FALVORET_JAVA needs a JDK 17 and JNA (Debian: openjdk-17-jdk-headless libjna-java)")
  endif()
  message(STATUS "Java binding: ${Java_JAVAC_EXECUTABLE} (${Java_VERSION_STRING}), JNA ${FALVORET_JNA_JAR}")
else()
  message(STATUS "No JDK 17 with JNA (or a sanitized build): the Java binding and the ImageJ plugin are skipped")
endif()
