# MuPDF as Debian 12 packages it (libmupdf-dev 1.21): static archives only and a
# stale mupdf.pc, so the whole link line is spelled out here. Every library on
# it is needed: the archives reference them and the dev package declares none.
#
# Defines the imported target MuPDF::MuPDF, and MuPDF::Core: the same without
# the libraries only some documents need (MuPDF_LAZY_DEPS), which a program
# that links it loads on first use itself; MuPDF_SONAME_<dep> names their
# files.

find_path(MuPDF_INCLUDE_DIR mupdf/fitz.h)
find_library(MuPDF_LIBRARY NAMES libmupdf.a mupdf)
find_library(MuPDF_THIRD_LIBRARY NAMES libmupdf-third.a mupdf-third)

set(MuPDF_LAZY_DEPS mujs gumbo openjp2 jbig2dec)
set(_mupdf_deps ${MuPDF_LAZY_DEPS} jpeg harfbuzz freetype z m)
set(_mupdf_dep_paths)
set(_mupdf_core_dep_paths)
foreach(dep ${_mupdf_deps})
  find_library(MuPDF_DEP_${dep} NAMES ${dep})
  if(NOT MuPDF_DEP_${dep})
    message(FATAL_ERROR "MuPDF needs lib${dep} (see tools/packages.txt)")
  endif()
  list(APPEND _mupdf_dep_paths ${MuPDF_DEP_${dep}})
  if(dep IN_LIST MuPDF_LAZY_DEPS)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${MuPDF_DEP_${dep}} OUTPUT_VARIABLE _headers)
    if(NOT _headers MATCHES "SONAME +([^\n]+)")
      message(FATAL_ERROR "No SONAME in ${MuPDF_DEP_${dep}}")
    endif()
    set(MuPDF_SONAME_${dep} ${CMAKE_MATCH_1})
  else()
    list(APPEND _mupdf_core_dep_paths ${MuPDF_DEP_${dep}})
  endif()
endforeach()

set(MuPDF_VERSION "")
if(MuPDF_INCLUDE_DIR AND EXISTS ${MuPDF_INCLUDE_DIR}/mupdf/fitz/version.h)
  file(STRINGS ${MuPDF_INCLUDE_DIR}/mupdf/fitz/version.h _v REGEX "#define FZ_VERSION \"")
  string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" MuPDF_VERSION "${_v}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(MuPDF
  REQUIRED_VARS MuPDF_LIBRARY MuPDF_THIRD_LIBRARY MuPDF_INCLUDE_DIR
  VERSION_VAR MuPDF_VERSION)

if(MuPDF_FOUND AND NOT TARGET MuPDF::MuPDF)
  find_package(Threads REQUIRED)
  add_library(MuPDF::MuPDF INTERFACE IMPORTED)
  set_target_properties(MuPDF::MuPDF PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${MuPDF_INCLUDE_DIR}
    INTERFACE_LINK_LIBRARIES "${MuPDF_LIBRARY};${MuPDF_THIRD_LIBRARY};${_mupdf_dep_paths};Threads::Threads")
  add_library(MuPDF::Core INTERFACE IMPORTED)
  set_target_properties(MuPDF::Core PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${MuPDF_INCLUDE_DIR}
    INTERFACE_LINK_LIBRARIES "${MuPDF_LIBRARY};${MuPDF_THIRD_LIBRARY};${_mupdf_core_dep_paths};Threads::Threads")
endif()
