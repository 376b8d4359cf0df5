# Builds the floors of LedrinFloorMap.cmake: one static library each,
# linking only the libraries below it, and compiled against an include root
# of its own that holds just the folders it may see, so an include of a
# higher floor does not compile.
include(LedrinFloorMap)

# A relative symbolic link at `link` to `target`, made again when it points
# elsewhere.
function(ledrin_link link target)
  get_filename_component(parent ${link} DIRECTORY)
  file(RELATIVE_PATH relative ${parent} ${target})
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
    if(current STREQUAL relative)
      return()
    endif()
  endif()
  file(REMOVE ${link})
  file(CREATE_LINK ${relative} ${link} SYMBOLIC)
endfunction()

# build/include/kwpdfkit/kwpdf/: a link to each header of src/kwpdf/ the
# other libraries may include; the engine's own headers
# (ledrin_engine_header_is_private) are left out, so including one does not
# compile outside the engine.
function(ledrin_engine_public_headers)
  set(engine ${PROJECT_SOURCE_DIR}/src/kwpdf)
  set(dir ${CMAKE_BINARY_DIR}/include/kwpdfkit/kwpdf)
  if(IS_SYMLINK ${dir})
    file(REMOVE ${dir})
  endif()
  file(MAKE_DIRECTORY ${dir})
  file(GLOB headers RELATIVE ${engine} ${engine}/*.h)
  set(public "")
  foreach(header ${headers})
    ledrin_engine_header_is_private(${engine}/${header} private)
    if(NOT private)
      list(APPEND public ${header})
    endif()
  endforeach()
  file(GLOB existing RELATIVE ${dir} ${dir}/*)
  foreach(entry ${existing})
    if(NOT entry IN_LIST public)
      file(REMOVE ${dir}/${entry})
    endif()
  endforeach()
  foreach(header ${public})
    ledrin_link(${dir}/${header} ${engine}/${header})
  endforeach()
endfunction()

# build/include/<lib>/: relative links to the visible folders of src/ (for
# kwpdf, to the engine's public headers). The engine's own root is
# build/include/kwpdfkit/ with those headers; build/include/kwpdfkit-private/
# shows the whole engine folder, to the engine and its tests.
function(ledrin_include_root lib out)
  if(lib STREQUAL "kwpdfkit")
    ledrin_engine_public_headers()
    set(${out} ${CMAKE_BINARY_DIR}/include/kwpdfkit PARENT_SCOPE)
    return()
  elseif(lib STREQUAL "rzplatform")
    set(folders ${LEDRIN_FOLDERS_${lib}})
  else()
    ledrin_visible_folders(${lib} folders)
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${lib})
  file(MAKE_DIRECTORY ${root})
  file(GLOB existing LIST_DIRECTORIES true ${root}/*)
  foreach(entry ${existing})
    get_filename_component(name ${entry} NAME)
    if(NOT name IN_LIST folders)
      file(REMOVE ${entry})
    endif()
  endforeach()
  foreach(folder ${folders})
    if(folder STREQUAL "kwpdf")
      ledrin_link(${root}/${folder} ${CMAKE_BINARY_DIR}/include/kwpdfkit/kwpdf)
    else()
      ledrin_link(${root}/${folder} ${PROJECT_SOURCE_DIR}/src/${folder})
    endif()
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

function(ledrin_engine_private_root out)
  set(root ${CMAKE_BINARY_DIR}/include/kwpdfkit-private)
  file(MAKE_DIRECTORY ${root})
  ledrin_link(${root}/kwpdf ${PROJECT_SOURCE_DIR}/src/kwpdf)
  set(${out} ${root} PARENT_SCOPE)
endfunction()

function(ledrin_target_of lib out)
  if(lib STREQUAL "kwpdfkit" OR lib STREQUAL "rzplatform")
    set(${out} ${lib} PARENT_SCOPE)
  else()
    set(${out} ledrin_${lib} PARENT_SCOPE)
  endif()
endfunction()

# The sources and headers of the folders of `lib` under src/, in `out`.
function(ledrin_folder_sources lib out)
  set(sources "")
  foreach(folder ${LEDRIN_FOLDERS_${lib}})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp
         ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
    list(APPEND sources ${found})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The library of floor `lib` from its folders under src/.
function(ledrin_floor_library lib)
  ledrin_folder_sources(${lib} sources)
  list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/src/app/main.cpp)
  set(target ledrin_${lib})
  add_library(${target} STATIC ${sources})
  ledrin_include_root(${lib} root)
  target_include_directories(${target} PUBLIC ${root})
  foreach(below ${LEDRIN_LINKS_${lib}})
    ledrin_target_of(${below} dependency)
    target_link_libraries(${target} PUBLIC ${dependency})
  endforeach()
  foreach(above ${LEDRIN_UPWARD_${lib}})
    # Made later: linked by name.
    target_link_libraries(${target} PUBLIC ledrin_${above})
  endforeach()
  target_link_libraries(${target} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets)
  if(lib STREQUAL "foundation")
    target_precompile_headers(${target} PRIVATE ${LEDRIN_PCH_HEADERS})
  else()
    target_precompile_headers(${target} REUSE_FROM ledrin_foundation)
  endif()
  if(NOT lib IN_LIST LEDRIN_UNITY_UNSAFE_FLOORS)
    ledrin_unity(${target})
  endif()
  ledrin_warnings(${target})
  ledrin_moc_sees(${target} ${sources})
endfunction()

# Floors whose files still keep file-local helpers of the same names, and so
# cannot be compiled in batches yet.
set(LEDRIN_UNITY_UNSAFE_FLOORS docview)

# The library of module `name` (LedrinFloorMap.cmake) from its folder under
# src/, loaded at run time by foundation/KWModuleLoader. It links no floor:
# what it uses of them it finds in the program that loads it (programs export
# their symbols), so the program's singletons stay single. Building its floor
# builds it, so every program that may load it finds it next to its libraries.
function(ledrin_module_library name)
  ledrin_folder_sources(${name} sources)
  set(target ledrin_${name})
  add_library(${target} MODULE ${sources})
  ledrin_include_root(${name} root)
  target_include_directories(${target} PRIVATE ${root})
  target_link_libraries(${target} PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets)
  ledrin_warnings(${target})
  ledrin_moc_sees(${target} ${sources})
  ledrin_target_of(${LEDRIN_LINKS_${name}} floor)
  add_dependencies(${floor} ${target})
endfunction()
