# What the build needs from the system, checked so that a missing piece stops
# the configuration at once with the Debian package that brings it:
#   murla needs gtk-layer-shell-0 (Debian package libgtk-layer-shell-dev)
# The packages come from scripts/packages.txt, whose lines name the
# pkg-config modules (pc:MODULE) and programs (bin:NAME) each package brings.

set(MURLA_PACKAGE_LIST ${PROJECT_SOURCE_DIR}/scripts/packages.txt)
if(EXISTS ${MURLA_PACKAGE_LIST})
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MURLA_PACKAGE_LIST})
endif()

# The Debian package of scripts/packages.txt whose line names `what`
# (pc:MODULE or bin:NAME), or "" when none does.
function(murla_debian_package out what)
  set(found "")
  if(EXISTS ${MURLA_PACKAGE_LIST})
    file(STRINGS ${MURLA_PACKAGE_LIST} lines)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "#.*" "" line "${line}")
      string(STRIP "${line}" line)
      string(REGEX REPLACE "[ \t]+" ";" words "${line}")
      if(what IN_LIST words)
        list(GET words 0 found)
        break()
      endif()
    endforeach()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Stops the configuration, naming each missing thing (`items`: pc:MODULE or
# bin:NAME) with its package and the command that installs them.
function(murla_stop_for_missing items)
  set(lines "")
  set(packages "")
  foreach(item IN LISTS items)
    string(REGEX REPLACE "^[a-z]+:" "" name "${item}")
    murla_debian_package(package "${item}")
    if(package)
      string(APPEND lines "  murla needs ${name} (Debian package ${package})\n")
      list(APPEND packages ${package})
    else()
      string(APPEND lines "  murla needs ${name} (no package of scripts/packages.txt names it)\n")
    endif()
  endforeach()
  if(packages)
    list(REMOVE_DUPLICATES packages)
    list(JOIN packages " " packages)
    string(APPEND lines "Install with: sudo apt-get install ${packages}")
  endif()
  message(FATAL_ERROR "Missing from this system:\n${lines}")
endfunction()

# find_program(VAR NAME REQUIRED), with the package named when it is missing.
function(murla_require_program var name)
  find_program(${var} ${name})
  if(NOT ${var})
    murla_stop_for_missing("bin:${name}")
  endif()
endfunction()

# pkg-config, found once for every folder of the build.
find_package(PkgConfig QUIET)

# The pkg-config modules (GLOBAL or a module name each) that are missing,
# into `out`; pkg-config itself is required.
function(murla_missing_modules out)
  if(NOT PKG_CONFIG_FOUND)
    murla_stop_for_missing("bin:pkg-config")
  endif()
  set(missing "")
  foreach(module IN LISTS ARGN)
    if(NOT module STREQUAL "GLOBAL")
      execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --print-errors --exists ${module} RESULT_VARIABLE absent
                      OUTPUT_VARIABLE said ERROR_VARIABLE said)
      if(absent)
        # A module that is there but requires a missing one: name that one.
        string(REGEX MATCHALL "Package '[^']+', required by" required "${said}")
        if(required)
          foreach(line IN LISTS required)
            string(REGEX REPLACE "Package '([^']+)', required by" "\\1" name "${line}")
            list(APPEND missing "pc:${name}")
          endforeach()
        else()
          list(APPEND missing "pc:${module}")
        endif()
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES missing)
  set(${out} "${missing}" PARENT_SCOPE)
endfunction()

# murla_require_modules(PREFIX [GLOBAL] MODULE...): the modules as the
# imported target PkgConfig::PREFIX (pkg_check_modules), or a stop that names
# their packages.
function(murla_require_modules prefix)
  murla_missing_modules(missing ${ARGN})
  if(missing)
    murla_stop_for_missing("${missing}")
  endif()
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${ARGN})
endfunction()
