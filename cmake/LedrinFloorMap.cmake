# The floors of the application: each library holds folders of src/ and
# links only the libraries below it. A library sees (and may include) its
# own folders and those of every library it links, directly or not; nothing
# else. Read by the build (LedrinFloors.cmake) and by the include check
# (CheckFloors.cmake), so the two never disagree.
#
#   shell      the application, its windows and the composition root
#   panels     subsystems' panels and sheets (may use the document view)
#   editing    the editing tools and commands of the document view
#   docview    the document view
#   rendering  page caches, the background renderer, off-screen renderers
#   document   the document, its pages and the page-object hierarchy
#   graphics   the canvas and the drawing of images, pages and strokes
#   text       the text system: storage, layout and drawing, RTF
#   textview   the text view, the widget that edits a text in place
#   geometry   paths, shapes, colours, fills and shadows
#   widgets    the view-controller and small widget kit
#   foundation strings, URLs, numbers, localisation, logging, settings
#   rzplatform, kwpdfkit: the platform stand-ins and the PDF engine
#   rzplatform_window: the platform stand-ins' window part (sheets, alerts
#              and panels as widgets, the responder chain of windows)
set(LEDRIN_LIBRARIES foundation widgets geometry text textview graphics document rendering docview editing panels shell)

set(LEDRIN_FOLDERS_rzplatform platform)
set(LEDRIN_FOLDERS_rzplatform_window platformwindow)
set(LEDRIN_FOLDERS_kwpdfkit kwpdf)
set(LEDRIN_FOLDERS_foundation foundation)
set(LEDRIN_FOLDERS_widgets widgets)
set(LEDRIN_FOLDERS_geometry geometry)
set(LEDRIN_FOLDERS_text text)
set(LEDRIN_FOLDERS_textview textview)
set(LEDRIN_FOLDERS_graphics graphics)
set(LEDRIN_FOLDERS_document model)
set(LEDRIN_FOLDERS_rendering render)
set(LEDRIN_FOLDERS_docview view)
set(LEDRIN_FOLDERS_editing editing)
set(LEDRIN_FOLDERS_panels sidebars inspector search security portfolio ocr convert forms library decorations notes)
list(APPEND LEDRIN_FOLDERS_panels imageoverlays)
list(APPEND LEDRIN_FOLDERS_panels scan)
set(LEDRIN_FOLDERS_shell app scripting)

set(LEDRIN_LINKS_rzplatform "")
set(LEDRIN_LINKS_rzplatform_window rzplatform)
set(LEDRIN_LINKS_kwpdfkit "")
set(LEDRIN_LINKS_foundation rzplatform)
set(LEDRIN_LINKS_widgets foundation rzplatform_window)
set(LEDRIN_LINKS_geometry foundation)
set(LEDRIN_LINKS_text geometry)
set(LEDRIN_LINKS_textview text)
set(LEDRIN_LINKS_graphics text kwpdfkit)
set(LEDRIN_LINKS_document graphics)
set(LEDRIN_LINKS_rendering document)
set(LEDRIN_LINKS_docview rendering widgets textview)
set(LEDRIN_LINKS_editing docview)
set(LEDRIN_LINKS_panels editing)
set(LEDRIN_LINKS_shell panels)

# Inside a library its folders stand in order, lowest first, as
# set(LEDRIN_FOLDER_ORDER_<lib> ...): a folder sees the ones before it, never
# those after it, so the folders of one library cannot include each other in
# a loop. An upward arrow between folders, as
# set(LEDRIN_FOLDER_UPWARD_<folder> <folders above>), is a fault to remove,
# never a place to add one; none is left.
set(LEDRIN_FOLDER_ORDER_panels security forms sidebars search portfolio library inspector ocr convert decorations
    notes imageoverlays scan)

# The libraries that may use Qt Widgets; the others link Qt Core and Gui
# only and include no widget header (CheckFloors.cmake, LedrinFloors.cmake).
# The page caches hold the views they draw for, so rendering is one of them.
set(LEDRIN_WIDGET_LIBRARIES rzplatform_window widgets textview rendering docview editing panels shell
    audio speech formscripts htmlimport printing)

# Modules: libraries loaded by their floor the first time a feature needs
# them (foundation/KWModuleLoader.h), so a program that never plays a sound,
# speaks, runs a field script or writes a TIFF never loads the library
# behind it. A module
# sees its own folder and what its floor sees; no library includes a module.
#   audio        sound output and input (Qt Multimedia), loaded by the shell
#   speech       reading aloud (Qt TextToSpeech), loaded by the document view
#   formscripts  the field-script engine (Qt Qml), loaded by the forms panels
#   tiff         multi-page TIFF output (libtiff), loaded by the document
#   htmlimport   HTML import (Qt WebEngine), loaded by the shell
#   printing     printers and the print panel (Qt PrintSupport), loaded by
#                the document view
#   keyring      the desktop keyring (QtKeychain), loaded by the secret store
#   network      HTTP requests (Qt Network), loaded by foundation's
#                KWNetworkAccess on its first request
set(LEDRIN_MODULES audio speech formscripts tiff htmlimport printing keyring network)
set(LEDRIN_FOLDERS_audio audio)
set(LEDRIN_FOLDERS_speech speech)
set(LEDRIN_FOLDERS_formscripts formscripts)
set(LEDRIN_FOLDERS_tiff tiff)
set(LEDRIN_FOLDERS_htmlimport htmlimport)
set(LEDRIN_FOLDERS_printing printing)
set(LEDRIN_FOLDERS_keyring keyring)
set(LEDRIN_FOLDERS_network network)
set(LEDRIN_LINKS_audio shell)
set(LEDRIN_LINKS_speech docview)
set(LEDRIN_LINKS_formscripts panels)
set(LEDRIN_LINKS_tiff document)
set(LEDRIN_LINKS_htmlimport shell)
set(LEDRIN_LINKS_printing docview)
set(LEDRIN_LINKS_keyring panels)
set(LEDRIN_LINKS_network foundation)

# Upward arrows not cut yet, as set(LEDRIN_UPWARD_<lib> <library above>):
# a library that still reaches the one named. Each is a fault to remove,
# never a place to add one; none is left.

# The libraries `lib` links, directly or not, in `out`.
function(ledrin_floors_below lib out)
  set(seen "")
  set(queue ${LEDRIN_LINKS_${lib}} ${LEDRIN_UPWARD_${lib}})
  while(queue)
    list(POP_FRONT queue next)
    if(NOT next IN_LIST seen AND NOT next STREQUAL lib)
      list(APPEND seen ${next})
      list(APPEND queue ${LEDRIN_LINKS_${next}} ${LEDRIN_UPWARD_${next}})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The folders of its own library that a file of `folder` (of `lib`) may not
# include, in `out`: those above it in the library's order.
function(ledrin_folders_above lib folder out)
  set(above "")
  if(DEFINED LEDRIN_FOLDER_ORDER_${lib})
    list(FIND LEDRIN_FOLDER_ORDER_${lib} ${folder} at)
    if(at GREATER_EQUAL 0)
      math(EXPR next "${at} + 1")
      list(LENGTH LEDRIN_FOLDER_ORDER_${lib} count)
      if(next LESS count)
        list(SUBLIST LEDRIN_FOLDER_ORDER_${lib} ${next} -1 above)
      endif()
      if(DEFINED LEDRIN_FOLDER_UPWARD_${folder})
        list(REMOVE_ITEM above ${LEDRIN_FOLDER_UPWARD_${folder}})
      endif()
    endif()
  endif()
  set(${out} ${above} PARENT_SCOPE)
endfunction()

# The folders of src/ that `lib` may include, in `out`.
function(ledrin_visible_folders lib out)
  ledrin_floors_below(${lib} below)
  set(folders ${LEDRIN_FOLDERS_${lib}})
  foreach(other ${below})
    list(APPEND folders ${LEDRIN_FOLDERS_${other}})
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# The engine's own headers, which only the engine and its tests include: the
# C shim's, and those whose opening comment says "Inside the engine only".
# The other libraries see the rest of src/kwpdf/ (LedrinFloors.cmake).
function(ledrin_engine_header_is_private header out)
  set(private FALSE)
  if(header MATCHES "/kwpdf/shim/")
    set(private TRUE)
  elseif(EXISTS ${header})
    file(STRINGS ${header} marker LIMIT_INPUT 400 REGEX "Inside the engine only")
    if(marker)
      set(private TRUE)
    endif()
  endif()
  set(${out} ${private} PARENT_SCOPE)
endfunction()
