# Runs cmake/CheckFloors.cmake of SOURCE_DIR on trees made under WORK_DIR:
# every folder of the floor map with one header, plus what a case plants.
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/LedrinFloorMap.cmake)

set(all_folders "")
foreach(lib kwpdfkit rzplatform rzplatform_window ${LEDRIN_LIBRARIES} ${LEDRIN_MODULES})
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
  # Legal includes, quoted and angled, down the floors; the engine's own
  # headers from inside the engine.
  file(WRITE ${root}/src/render/Down.cpp
       "#include \"model/One.h\"\n#include <graphics/One.h>\n#include <kwpdf/One.h>\n")
  if(files)
    # Widgets where they may be; Qt Gui's classes anywhere.
    file(WRITE ${root}/src/widgets/Window.cpp "#include <QWidget>\n#include <QtWidgets/QDialog>\n")
    file(WRITE ${root}/src/model/Gui.cpp "#include <QAction>\n#include <QtGui/QImage>\n")
    file(WRITE ${root}/src/kwpdf/Inner.h "#pragma once\n// Inside the engine only: a detail.\n")
    file(WRITE ${root}/src/kwpdf/shim/kwshim.h "#pragma once\n")
    file(WRITE ${root}/src/kwpdf/Two.cpp "#include \"kwpdf/Inner.h\"\n#include \"kwpdf/shim/kwshim.h\"\n")
  endif()
  set(tree ${root} PARENT_SCOPE)
endfunction()

# Runs the check on `tree` (with the Qt Widgets headers of `widgets`, by
# default WIDGETS_INCLUDE_DIR); `expect` is PASS or a text its failure must
# show. Misjudgements gather in the global property floors_failures.
function(expect_check case tree expect)
  set(widgets ${WIDGETS_INCLUDE_DIR})
  if(ARGC GREATER 3)
    set(widgets ${ARGV3})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DWIDGETS_INCLUDE_DIR=${widgets}
                  -P ${SOURCE_DIR}/cmake/CheckFloors.cmake
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\n]+" " " said "${out}${err}")
  if(expect STREQUAL "PASS")
    if(NOT result EQUAL 0)
      set_property(GLOBAL APPEND_STRING PROPERTY floors_failures "\n${case}: expected to pass, failed: ${said}")
    endif()
  elseif(result EQUAL 0)
    set_property(GLOBAL APPEND_STRING PROPERTY floors_failures "\n${case}: expected to fail (${expect}), passed: ${said}")
  else()
    string(FIND "${said}" "${expect}" at)
    if(at EQUAL -1)
      set_property(GLOBAL APPEND_STRING PROPERTY floors_failures "\n${case}: failed without '${expect}': ${said}")
    endif()
  endif()
endfunction()

make_tree(clean TRUE "")
expect_check(clean ${tree} PASS)

# A clean tree with `file` (under src/) holding `text`, which the check must
# fail with `expect`.
function(expect_planted case file text expect)
  make_tree(${case} TRUE "")
  file(WRITE ${tree}/src/${file} "${text}")
  expect_check(${case} ${tree} "${expect}")
endfunction()

expect_planted(angled_up model/Up.h "#pragma once\n  #  include <view/One.h>\n"
               "model/Up.h: view/One.h (document may not see view/)")
expect_planted(quoted_up render/Up.cpp "#include \"app/One.h\"\n"
               "render/Up.cpp: app/One.h (rendering may not see app/)")
expect_planted(climbs text/Up.cpp "#include <../view/One.h>\n"
               "text/Up.cpp: ../view/One.h (climbs out of its folder)")
expect_planted(engine_inner view/Up.cpp "#include <kwpdf/Inner.h>\n"
               "view/Up.cpp: kwpdf/Inner.h (the engine's own header)")
expect_planted(engine_shim model/Up.cpp "#include \"kwpdf/shim/kwshim.h\"\n"
               "model/Up.cpp: kwpdf/shim/kwshim.h (the engine's own header)")
# Inside a library: a folder sees the folders below it in the library's
# order, not those above it.
expect_planted(folder_up sidebars/Up.cpp "#include <decorations/One.h>\n"
               "sidebars/Up.cpp: decorations/One.h (sidebars/ stands below decorations/ in panels)")
expect_planted(folder_down decorations/Down.cpp "#include \"sidebars/One.h\"\n#include <security/One.h>\n" PASS)
# The view reaches the editing tools only through what it declares itself.
expect_planted(view_to_editing view/Up.cpp "#include \"editing/One.h\"\n"
               "view/Up.cpp: editing/One.h (docview may not see editing/)")
expect_planted(unmapped stray/One.h "#pragma once\n" "stray/ belongs to no library")
expect_planted(view_undo editing/Undo.cpp "void f(U *undo) { undo->registerUndo(nullptr, {}); }\n"
               "editing/Undo.cpp: registers an undo step outside the document's edits")
expect_planted(panel_inverse search/Undo.cpp "registerEditInverse<Edit>(document, {});\n"
               "search/Undo.cpp: registers an undo step outside the document's edits")
expect_planted(model_undo model/Undo.cpp "void f(U &undo) { undo.registerUndo(nullptr, {}); }\n"
               "model/Undo.cpp: registers an undo step outside the document's edits")
expect_planted(edits_undo model/edits/Undo.cpp "void f(U &undo) { undo.registerUndo(nullptr, {}); }\n" PASS)
expect_planted(view_names editing/Name.cpp "void f(U *undo) { undo->setActionName({}); }\n"
               "editing/Name.cpp: names, groups, suspends or clears undo steps outside the document's edits")
expect_planted(panel_groups sidebars/Group.cpp "void f(U &undo) { undo.beginUndoGrouping(); }\n"
               "sidebars/Group.cpp: names, groups, suspends or clears undo steps outside the document's edits")
expect_planted(view_clears view/Clear.cpp "void f(U *undo) { undo->removeAllActions(); }\n"
               "view/Clear.cpp: names, groups, suspends or clears undo steps outside the document's edits")
expect_planted(shell_suspends app/Quiet.cpp "void f(U *undo) { undo->disableUndoRegistration(); }\n"
               "app/Quiet.cpp: names, groups, suspends or clears undo steps outside the document's edits")
expect_planted(edits_group model/edits/Group.cpp "void f(U *undo) { undo->beginUndoGrouping(); }\n" PASS)
expect_planted(view_steps_back editing/Back.cpp "void f(U *undo) { if (undo->canUndo()) undo->undo(); }\n"
               "editing/Back.cpp: undoes or redoes a step outside the document's edits and the Undo and Redo menu items")
expect_planted(shell_steps_on app/Again.cpp "void f(D &d) { d.undoManager()->redo(); }\n"
               "app/Again.cpp: undoes or redoes a step outside the document's edits")
expect_planted(model_steps_back model/Back.cpp "void f(U &undo) { undo.undo(); }\n"
               "model/Back.cpp: undoes or redoes a step outside the document's edits")
expect_planted(view_asks view/Title.cpp "QString f(U *undo) { return undo->canRedo() ? undo->redoMenuItemTitle() : QString(); }\n"
               PASS)
expect_planted(menu_steps platformwindow/Menu.cpp "void f(U *undo) { undo->undo(); undo->redo(); }\n" PASS)
expect_planted(edits_step_back model/edits/Stroke.cpp "void f(U *undo) { undo->undo(); }\n" PASS)
expect_planted(model_to_edits model/Doc.cpp "#include \"model/edits/One.h\"\n"
               "model/Doc.cpp: model/edits/One.h (the document and its objects stand below their edits)")
expect_planted(imprints_to_edits model/imprints/Item.cpp "#include \"model/edits/One.h\"\n"
               "model/imprints/Item.cpp: model/edits/One.h (the document and its objects stand below their edits)")
# A quoted name is found in the including file's own folder first.
make_tree(model_to_edits_nearby TRUE "")
file(WRITE ${tree}/src/model/edits/One.h "#pragma once\n")
file(WRITE ${tree}/src/model/Doc.cpp "#include \"edits/One.h\"\n")
expect_check(model_to_edits_nearby ${tree}
             "model/Doc.cpp: model/edits/One.h (the document and its objects stand below their edits)")
expect_planted(shim_nearby kwpdf/shim/Inner.c "#include \"kwshim.h\"\n#include \"Generated.moc\"\n" PASS)
# The document reaching an edit through its search, which may include edits.
make_tree(model_through_search TRUE "")
file(WRITE ${tree}/src/model/edits/One.h "#pragma once\n#include \"model/One.h\"\n")
file(WRITE ${tree}/src/model/search/Find.h "#pragma once\n#include \"model/search/Hits.h\"\n")
file(WRITE ${tree}/src/model/search/Hits.h "#pragma once\n#include <model/edits/One.h>\n")
file(WRITE ${tree}/src/model/Doc.cpp "#include \"model/One.h\"\n#include \"model/search/Find.h\"\n")
expect_check(model_through_search ${tree}
             "model/Doc.cpp: model/search/Find.h -> model/search/Hits.h -> model/edits/One.h (the document and its objects stand below their edits)")
file(WRITE ${tree}/src/model/search/Hits.h "#pragma once\nclass Edit;\n")
expect_check(model_to_search ${tree} PASS)
expect_planted(view_to_edits editing/Cmd.cpp "#include \"model/edits/One.h\"\n" PASS)

expect_planted(model_widget model/Panel.cpp "#include <QFileDialog>\n"
               "model/Panel.cpp: QFileDialog (document may not use Qt Widgets)")
expect_planted(platform_widget platform/Box.cpp "#include <QtWidgets/QMessageBox>\n"
               "platform/Box.cpp: QtWidgets/QMessageBox (rzplatform may not use Qt Widgets)")
expect_planted(foundation_widget foundation/App.h "#pragma once\n#include <qapplication.h>\n"
               "foundation/App.h: qapplication.h (foundation may not use Qt Widgets)")

expect_check(wrong_path ${WORK_DIR}/no-such-checkout "No src/ folder to check")

make_tree(no_widget_headers TRUE "")
file(MAKE_DIRECTORY ${WORK_DIR}/empty-QtWidgets)
expect_check(no_widget_headers ${tree} "No Qt Widgets header found" ${WORK_DIR}/empty-QtWidgets)
expect_check(no_widget_folder ${tree} "No Qt Widgets include folder" ${WORK_DIR}/no-such-QtWidgets)

make_tree(no_files FALSE "")
file(REMOVE ${tree}/src/render/Down.cpp)
expect_check(no_files ${tree} "nothing was checked")

make_tree(mapped_missing TRUE "textview")
expect_check(mapped_missing ${tree} "textview/ is in cmake/LedrinFloorMap.cmake")

# The view's classes in one order: a tree with a view order table, where
# High may include Low, and `file` holding `text`.
function(expect_view_order case file text expect)
  make_tree(${case} TRUE "")
  file(WRITE ${tree}/cmake/LedrinViewOrder.cmake "set(LEDRIN_VIEW_ORDER One Low High)\n")
  file(WRITE ${tree}/src/view/Low.h "#pragma once\n")
  file(WRITE ${tree}/src/view/High.h "#pragma once\n#include \"view/Low.h\"\n")
  file(WRITE ${tree}/src/view/${file} "${text}")
  expect_check(${case} ${tree} "${expect}")
endfunction()
expect_view_order(view_down High.cpp "#include \"view/High.h\"\n#include <view/Low.h>\n" PASS)
expect_view_order(view_up Low.cpp "#include \"view/Low.h\"\n#include \"view/High.h\"\n"
                  "view/Low.cpp: view/High.h (Low stands below High in the view's order)")
expect_view_order(view_up_nearby Low.cpp "#include \"Low.h\"\n#include \"High.h\"\n"
                  "view/Low.cpp: view/High.h (Low stands below High in the view's order)")
expect_view_order(view_down_nearby High.cpp "#include \"High.h\"\n#include \"Low.h\"\n" PASS)
expect_view_order(view_unlisted Middle.cpp "#include \"view/Low.h\"\n"
                  "view/Middle.cpp: not in the view's order")

get_property(failures GLOBAL PROPERTY floors_failures)
if(failures)
  message(FATAL_ERROR "The floors check misjudged:${failures}")
endif()
message(STATUS "The floors check passed the clean tree and failed every planted fault.")
