# Part of the floors check (cmake/CheckFloors.cmake): the files of src/view/
# include only view headers before them in the order of
# ${SOURCE_DIR}/cmake/LedrinViewOrder.cmake (a tree without that table is
# not checked). Appends to `violations`; reads the includes the floors
# check resolved for each file.
set(view_order_table "${SOURCE_DIR}/cmake/LedrinViewOrder.cmake")
if(EXISTS "${view_order_table}")
  include("${view_order_table}")
  # The entry of a file: its full name where the table names it, else its
  # class (the name before the extension).
  function(view_order_entry name result)
    get_filename_component(stem "${name}" NAME_WE)
    if("${name}" IN_LIST LEDRIN_VIEW_ORDER)
      set(${result} "${name}" PARENT_SCOPE)
    elseif("${stem}.h" IN_LIST LEDRIN_VIEW_ORDER AND name MATCHES "\\.h$")
      set(${result} "${stem}.h" PARENT_SCOPE)
    else()
      set(${result} "${stem}" PARENT_SCOPE)
    endif()
  endfunction()
  file(GLOB view_files RELATIVE ${src}/view ${src}/view/*.h ${src}/view/*.cpp)
  foreach(name ${view_files})
    view_order_entry("${name}" entry)
    list(FIND LEDRIN_VIEW_ORDER "${entry}" at)
    if(at EQUAL -1)
      list(APPEND violations "view/${name}: not in the view's order (cmake/LedrinViewOrder.cmake)")
      continue()
    endif()
    # The includes as the floors check resolved them (a quoted name from
    # the file's own folder first).
    foreach(path ${resolved_includes_of_view/${name}})
      if(NOT path MATCHES "^view/")
        continue()
      endif()
      string(REGEX REPLACE "^view/" "" header "${path}")
      view_order_entry("${header}" other)
      if(other STREQUAL entry)
        continue()
      endif()
      list(FIND LEDRIN_VIEW_ORDER "${other}" other_at)
      if(other_at EQUAL -1)
        list(APPEND violations "view/${name}: view/${header} (not in the view's order)")
      elseif(other_at GREATER at)
        list(APPEND violations "view/${name}: view/${header} (${entry} stands below ${other} in the view's order)")
      endif()
    endforeach()
  endforeach()
endif()
