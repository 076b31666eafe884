# zc_web_page(<target> [ICONS dir] [ALSO paths...]): makes the web executable <target> (an .html)
# the installable page: its shell (shell.html: full-screen canvas, loading look, browser checks),
# and after each link stage.py puts the manifest, the icons (from ICONS, the generated
# content's web/ folder) and the stamped service worker (sw.js) beside it. ALSO names files or
# folders beside the page that the app loads at run time, for the offline cache.
set(ZC_WEB_PAGE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(zc_web_page target)
  cmake_parse_arguments(ARG "" "ICONS" "ALSO" ${ARGN})
  target_link_options(${target} PRIVATE -sMINIFY_HTML=0
                      "SHELL:--shell-file ${ZC_WEB_PAGE_DIR}/shell.html")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZC_WEB_PAGE_DIR}/shell.html)
  set(stage_args --out $<TARGET_FILE_DIR:${target}> --page $<TARGET_FILE_NAME:${target}>)
  if(ARG_ICONS)
    list(APPEND stage_args --icons ${ARG_ICONS})
  endif()
  foreach(item IN LISTS ARG_ALSO)
    list(APPEND stage_args --also ${item})
  endforeach()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND /usr/bin/python3 -I ${ZC_WEB_PAGE_DIR}/stage.py ${stage_args}
    COMMENT "Staging the web page of ${target}"
    VERBATIM)
  # The staged files change with these too, not only with the link.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZC_WEB_PAGE_DIR}/sw.js
               ${ZC_WEB_PAGE_DIR}/manifest.webmanifest ${ZC_WEB_PAGE_DIR}/stage.py)
endfunction()
