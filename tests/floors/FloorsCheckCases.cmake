# Runs cmake/CheckFloors.cmake of SOURCE_DIR on trees made under WORK_DIR:
# every folder of the floor map with one header, plus what a case plants.
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/LedrinFloorMap.cmake)

set(all_folders "")
foreach(lib kwpdfkit rzplatform ${LEDRIN_LIBRARIES} ${LEDRIN_MODULES})
  list(APPEND all_folders ${LEDRIN_FOLDERS_${lib}})
endforeach()

# A tree `name` with every mapped folder but those in `skip`; with `files`
# FALSE the folders stay empty. Sets `tree` to the tree's root.
function(make_tree name files skip)
  set(root ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${root})
  foreach(folder ${all_folders})
    if(folder IN_LIST skip)
      continue()
    endif()
    file(MAKE_DIRECTORY ${root}/src/${folder})
    if(files)
      file(WRITE ${root}/src/${folder}/One.h "#pragma once\n#include <QString>\n")
    endif()
  endforeach()
  # Legal includes, quoted and angled, down the floors.
  file(WRITE ${root}/src/render/Down.cpp
       "#include \"model/One.h\"\n#include <graphics/One.h>\n#include <kwpdf/One.h>\n")
  set(tree ${root} PARENT_SCOPE)
endfunction()

set(failures "")
# Runs the check on `tree`; `expect` is PASS or a text its failure must show.
function(expect_check case tree expect)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${SOURCE_DIR}/cmake/CheckFloors.cmake
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\n]+" " " said "${out}${err}")
  if(expect STREQUAL "PASS")
    if(NOT result EQUAL 0)
      set(failures "${failures}\n${case}: expected to pass, failed: ${said}" PARENT_SCOPE)
    endif()
  elseif(result EQUAL 0)
    set(failures "${failures}\n${case}: expected to fail (${expect}), passed: ${said}" PARENT_SCOPE)
  else()
    string(FIND "${said}" "${expect}" at)
    if(at EQUAL -1)
      set(failures "${failures}\n${case}: failed without '${expect}': ${said}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

make_tree(clean TRUE "")
expect_check(clean ${tree} PASS)

make_tree(angled_up TRUE "")
file(WRITE ${tree}/src/model/Up.h "#pragma once\n  #  include <view/One.h>\n")
expect_check(angled_up ${tree} "model/Up.h: view/One.h (document may not see view/)")

make_tree(quoted_up TRUE "")
file(WRITE ${tree}/src/render/Up.cpp "#include \"app/One.h\"\n")
expect_check(quoted_up ${tree} "render/Up.cpp: app/One.h (rendering may not see app/)")

make_tree(climbs TRUE "")
file(WRITE ${tree}/src/text/Up.cpp "#include <../view/One.h>\n")
expect_check(climbs ${tree} "text/Up.cpp: ../view/One.h (climbs out of its folder)")

expect_check(wrong_path ${WORK_DIR}/no-such-checkout "No src/ folder to check")

make_tree(no_files FALSE "")
file(REMOVE ${tree}/src/render/Down.cpp)
expect_check(no_files ${tree} "nothing was checked")

make_tree(mapped_missing TRUE "textview")
expect_check(mapped_missing ${tree} "textview/ is in cmake/LedrinFloorMap.cmake")

make_tree(unmapped TRUE "")
file(WRITE ${tree}/src/stray/One.h "#pragma once\n")
expect_check(unmapped ${tree} "stray/ belongs to no library")

if(failures)
  message(FATAL_ERROR "The floors check misjudged:${failures}")
endif()
message(STATUS "The floors check passed the clean tree and failed every planted fault.")
