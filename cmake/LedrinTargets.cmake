# Shared settings of every target of the project.

# Warnings are errors only where asked (CI): a newer compiler's new warnings
# must not stop a user's build. moc's output is generated: its warnings stay
# warnings.
function(ledrin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(LEDRIN_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
    get_target_property(dir ${target} BINARY_DIR)
    set_source_files_properties(${dir}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                                PROPERTIES COMPILE_OPTIONS -Wno-error)
  endif()
endfunction()

# Compiled in batches (CMakeLists.txt: LEDRIN_UNITY_BUILD).
function(ledrin_unity target)
  if(LEDRIN_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  endif()
endfunction()

# Linked by lld when present (CMakeLists.txt), without packed relocations.
function(ledrin_fast_link target)
  if(LEDRIN_HAVE_LLD)
    set_target_properties(${target} PROPERTIES LEDRIN_FAST_LINK ON)
    target_link_options(${target} PRIVATE -fuse-ld=lld)
  endif()
endfunction()

# Qt headers almost every translation unit includes; precompiled once and
# reused by the libraries and test programs that link the application code.
# The floors below the widgets see no widget header, so theirs has none;
# the widget floors reuse LEDRIN_WIDGETS_PCH_HEADERS.
set(LEDRIN_PCH_HEADERS
  <QtCore/QString>
  <QtCore/QStringList>
  <QtCore/QByteArray>
  <QtCore/QVariant>
  <QtCore/QVariantMap>
  <QtCore/QObject>
  <QtCore/QPointer>
  <QtCore/QRectF>
  <QtCore/QDebug>
  <QtGui/QColor>
  <QtGui/QImage>
  <QtGui/QPainter>
  <memory>
  <functional>
  <vector>
  <string>
)
set(LEDRIN_WIDGETS_PCH_HEADERS ${LEDRIN_PCH_HEADERS} <QtWidgets/QWidget>)

# With Ninja, moc's stamp only depends on the headers it saw last time, so a
# header added later (and picked up by a glob) would never be mocced in an
# existing build folder. When the list of headers changes, drop the stamp so
# moc runs again.
function(ledrin_moc_sees target)
  set(headers ${ARGN})
  list(FILTER headers INCLUDE REGEX "\\.h$")
  string(SHA1 digest "${headers}")
  set(record ${CMAKE_CURRENT_BINARY_DIR}/${target}_headers.sha1)
  set(previous "")
  if(EXISTS ${record})
    file(READ ${record} previous)
  endif()
  if(NOT previous STREQUAL digest)
    file(WRITE ${record} ${digest})
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()
