# Fails when a file of src/ includes a folder its library may not see
# (cmake/LedrinFloorMap.cmake) or one of the engine's own headers, with
# quotes or angle brackets, or climbs out of its folder with "../"; when a
# folder includes one above it in its library's folder order; when a
# file outside the document's edits (src/model/edits/) and the platform
# registers, names, groups, suspends or clears undo steps itself (the edits
# do, RZPDFUndoGroup and its kin for a compound command), or undoes or
# redoes one other than through the Undo and Redo menu items of the
# window's platform; when the document, its pages or its page
# objects (src/model/ itself, src/model/imprints/) include the edits made on
# them (src/model/edits/), directly or through other headers of the
# document's floor (its search, say, which may include edits); also when the map names a folder src/ lacks, when
# a folder of src/ belongs to no library, and when it finds nothing to scan
# (a wrong SOURCE_DIR must not pass as a clean tree). A quoted include is
# judged by the file it reaches: the including file's own folder first, then
# src/. A library outside
# LEDRIN_WIDGET_LIBRARIES may include no header of Qt Widgets, found in
# WIDGETS_INCLUDE_DIR (the check fails when that folder holds none).
# Run by the tests: cmake -DSOURCE_DIR=<checkout>
#   -DWIDGETS_INCLUDE_DIR=<Qt's QtWidgets include folder> -P cmake/CheckFloors.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/LedrinFloorMap.cmake)

set(src "${SOURCE_DIR}/src")
if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${src}")
  message(FATAL_ERROR "No src/ folder to check under SOURCE_DIR '${SOURCE_DIR}'")
endif()
if(NOT WIDGETS_INCLUDE_DIR OR NOT IS_DIRECTORY "${WIDGETS_INCLUDE_DIR}")
  message(FATAL_ERROR "No Qt Widgets include folder under WIDGETS_INCLUDE_DIR '${WIDGETS_INCLUDE_DIR}'")
endif()
file(GLOB widget_headers RELATIVE ${WIDGETS_INCLUDE_DIR} ${WIDGETS_INCLUDE_DIR}/Q* ${WIDGETS_INCLUDE_DIR}/q*.h)
# Qt 6 keeps forwarding headers in QtWidgets for classes that moved to Qt Gui.
foreach(header ${widget_headers})
  if(EXISTS ${WIDGETS_INCLUDE_DIR}/../QtGui/${header} OR EXISTS ${WIDGETS_INCLUDE_DIR}/../QtCore/${header})
    list(REMOVE_ITEM widget_headers ${header})
  endif()
endforeach()
if(NOT widget_headers)
  message(FATAL_ERROR "No Qt Widgets header found in ${WIDGETS_INCLUDE_DIR}: nothing to look for")
endif()
file(GLOB top LIST_DIRECTORIES true RELATIVE ${src} ${src}/*)
set(violations "")
set(scanned 0)
set(document_files "")
set(below_edits_files "")
foreach(lib kwpdfkit rzplatform rzplatform_window ${LEDRIN_LIBRARIES} ${LEDRIN_MODULES})
  if(lib STREQUAL "kwpdfkit" OR lib STREQUAL "rzplatform")
    set(visible ${LEDRIN_FOLDERS_${lib}})
  else()
    ledrin_visible_folders(${lib} visible)
  endif()
  # The folder order names the library's folders, each once.
  if(DEFINED LEDRIN_FOLDER_ORDER_${lib})
    set(ordered ${LEDRIN_FOLDER_ORDER_${lib}})
    set(owned ${LEDRIN_FOLDERS_${lib}})
    list(SORT ordered)
    list(SORT owned)
    if(NOT ordered STREQUAL owned)
      list(APPEND violations "the folder order of ${lib} does not name its folders once each")
    endif()
  endif()
  foreach(folder ${LEDRIN_FOLDERS_${lib}})
    ledrin_folders_above(${lib} ${folder} above)
    if(NOT IS_DIRECTORY ${src}/${folder})
      list(APPEND violations "${folder}/ is in cmake/LedrinFloorMap.cmake (${lib}) but not in src/")
      continue()
    endif()
    file(GLOB_RECURSE files ${src}/${folder}/*.h ${src}/${folder}/*.cpp ${src}/${folder}/*.c)
    list(LENGTH files count)
    math(EXPR scanned "${scanned} + ${count}")
    foreach(file ${files})
      # Undo steps are registered, named, grouped, suspended and cleared by
      # the document's edits (and the undo manager's own platform), never by
      # the document and its pages themselves, a view, panel or the shell,
      # whose steps would hold on to them.
      file(RELATIVE_PATH inside_src ${src} ${file})
      if(NOT lib STREQUAL "rzplatform" AND NOT inside_src MATCHES "^model/edits/")
        file(STRINGS ${file} registrations REGEX "(->|\\.)registerUndo\\(|registerEditInverse<")
        if(registrations)
          list(APPEND violations "${inside_src}: registers an undo step outside the document's edits")
        endif()
        file(STRINGS ${file} steering REGEX
             "(->|\\.)(beginUndoGrouping|endUndoGrouping|setActionName|removeAllActions|disableUndoRegistration|enableUndoRegistration)\\(")
        if(steering)
          list(APPEND violations "${inside_src}: names, groups, suspends or clears undo steps outside the document's edits")
        endif()
        # Only the Undo and Redo menu items (the window's platform) take a
        # step back or forward; an edit that stands in place of the last
        # step takes that back itself.
        if(NOT lib STREQUAL "rzplatform_window")
          file(STRINGS ${file} stepping REGEX "(->|\\.)(undo|redo)\\(\\)")
          if(stepping)
            list(APPEND violations "${inside_src}: undoes or redoes a step outside the document's edits and the Undo and Redo menu items")
          endif()
        endif()
      endif()
      # The document and its objects stand below the edits made on them.
      set(below_edits FALSE)
      if(lib STREQUAL "document")
        file(RELATIVE_PATH inside ${src}/model ${file})
        if(NOT inside MATCHES "/" OR inside MATCHES "^imprints/")
          set(below_edits TRUE)
        endif()
      endif()
      file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
      file(RELATIVE_PATH shown ${src} ${file})
      if(below_edits)
        list(APPEND below_edits_files ${shown})
      endif()
      set(graph_includes "")
      set(resolved_includes "")
      get_filename_component(file_dir ${file} DIRECTORY)
      foreach(line ${includes})
        string(REGEX REPLACE "^[^\"<]*[\"<]([^\">]*)[\">].*$" "\\1" path "${line}")
        # A quoted include is looked for in the including file's own folder
        # first, as the compiler does: judge the file it really reaches.
        if(line MATCHES "^[^\"<]*\"" AND NOT path MATCHES "\\.\\./" AND EXISTS ${file_dir}/${path}
           AND NOT IS_DIRECTORY ${file_dir}/${path})
          cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY ${file_dir} NORMALIZE OUTPUT_VARIABLE reached)
          file(RELATIVE_PATH path ${src} ${reached})
        endif()
        list(APPEND resolved_includes ${path})
        if(lib STREQUAL "document" AND path MATCHES "^model/" AND EXISTS ${src}/${path})
          list(APPEND graph_includes ${path})
        endif()
        if(NOT lib IN_LIST LEDRIN_WIDGET_LIBRARIES)
          string(REGEX REPLACE "^QtWidgets/" "" widget "${path}")
          if(path MATCHES "^QtWidgets/" OR widget IN_LIST widget_headers)
            list(APPEND violations "${shown}: ${path} (${lib} may not use Qt Widgets)")
            continue()
          endif()
        endif()
        if(path MATCHES "\\.\\./")
          list(APPEND violations "${shown}: ${path} (climbs out of its folder)")
          continue()
        endif()
        if(NOT path MATCHES "/")
          continue()
        endif()
        string(REGEX REPLACE "/.*$" "" first "${path}")
        if(below_edits AND path MATCHES "^model/edits/")
          list(APPEND violations "${shown}: ${path} (the document and its objects stand below their edits)")
        elseif(first IN_LIST top AND NOT first IN_LIST visible)
          list(APPEND violations "${shown}: ${path} (${lib} may not see ${first}/)")
        elseif(first IN_LIST above)
          list(APPEND violations "${shown}: ${path} (${folder}/ stands below ${first}/ in ${lib})")
        elseif(first STREQUAL "kwpdf" AND NOT lib STREQUAL "kwpdfkit")
          ledrin_engine_header_is_private(${src}/${path} private)
          if(private)
            list(APPEND violations "${shown}: ${path} (the engine's own header)")
          endif()
        endif()
      endforeach()
      set("resolved_includes_of_${shown}" ${resolved_includes})
      if(lib STREQUAL "document")
        list(APPEND document_files ${shown})
        set("includes_of_${shown}" ${graph_includes})
      endif()
    endforeach()
  endforeach()
endforeach()

# The other rules hold through any chain of includes once each file keeps
# them (a floor sees only floors that see less), but the document's own
# folders may include the edits, and the document may include them: so
# which of the document floor's files reach an edit, and through which
# include, until nothing more is found.
set(reaching_edits "")
foreach(file ${document_files})
  if(file MATCHES "^model/edits/")
    list(APPEND reaching_edits ${file})
  endif()
endforeach()
set(growing TRUE)
while(growing)
  set(growing FALSE)
  foreach(file ${document_files})
    if(file IN_LIST reaching_edits)
      continue()
    endif()
    foreach(path ${includes_of_${file}})
      if(path IN_LIST reaching_edits)
        list(APPEND reaching_edits ${file})
        set("edit_through_${file}" ${path})
        set(growing TRUE)
        break()
      endif()
    endforeach()
  endforeach()
endwhile()
foreach(file ${below_edits_files})
  foreach(path ${includes_of_${file}})
    if(path MATCHES "^model/edits/" OR NOT path IN_LIST reaching_edits)
      continue()
    endif()
    set(chain ${path})
    set(step ${path})
    while(DEFINED "edit_through_${step}")
      set(step ${edit_through_${step}})
      string(APPEND chain " -> ${step}")
    endwhile()
    list(APPEND violations "${file}: ${chain} (the document and its objects stand below their edits)")
  endforeach()
endforeach()

if(scanned EQUAL 0)
  message(FATAL_ERROR "No source file found under ${src}: nothing was checked")
endif()

# Folders of src/ that belong to no library are not built at all.
foreach(folder ${top})
  if(NOT IS_DIRECTORY ${src}/${folder})
    continue()
  endif()
  set(owned FALSE)
  foreach(lib kwpdfkit rzplatform rzplatform_window ${LEDRIN_LIBRARIES} ${LEDRIN_MODULES})
    if(folder IN_LIST LEDRIN_FOLDERS_${lib})
      set(owned TRUE)
    endif()
  endforeach()
  if(NOT owned)
    list(APPEND violations "${folder}/ belongs to no library of cmake/LedrinFloorMap.cmake")
  endif()
endforeach()

# The document view's classes stand in one order.
include(${CMAKE_CURRENT_LIST_DIR}/CheckViewOrder.cmake)

if(violations)
  list(JOIN violations "\n  " shown)
  message(FATAL_ERROR "The floors do not hold:\n  ${shown}")
endif()
message(STATUS "Every include of ${scanned} files of src/ stays on its floor or below.")
