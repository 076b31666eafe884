# zc_web_app(<target>): the app's executable as the web page (called where the target is made,
# which its staging step needs). The app's files go into the page's file system where the binary
# finds them (ZC_WEB_CONTENT_DIR, ZC_WEB_GENERATED_DIR): one .data file the page downloads with
# the program, so the service worker caches it with the rest.
include(${CMAKE_CURRENT_LIST_DIR}/page/WebPage.cmake)
set(ZC_WEB_DIR ${CMAKE_CURRENT_LIST_DIR})

function(zc_web_app target)
  set_target_properties(${target} PROPERTIES SUFFIX .html)
  target_link_options(${target} PRIVATE
    "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/content@${ZC_WEB_CONTENT_DIR}"
    "SHELL:--preload-file ${ZC_GENERATED_CONTENT_DIR}@${ZC_WEB_GENERATED_DIR}"
    # The page's icons are its own files (icons/, zc_web_page), never the app's.
    "SHELL:--exclude-file ${ZC_GENERATED_CONTENT_DIR}/web"
    "SHELL:--preload-file ${ZC_UI_DEFAULT_FONT}@${ZC_UI_DEFAULT_FONT}"
    "SHELL:--pre-js ${ZC_WEB_DIR}/app_pre.js"
    -sUSE_WEBGL2=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sFULL_ES3=1 -sFETCH=1 -lidbfs.js
    -sALLOW_MEMORY_GROWTH=1 -Wno-pthreads-mem-growth -sINITIAL_MEMORY=64MB
    # telemetry's writer and sender, the mail client, picture decoders, scene loading
    -sPTHREAD_POOL_SIZE=8
    -sEXPORTED_RUNTIME_METHODS=FS,ccall -sEXPORTED_FUNCTIONS=_main,_zc_web_dump)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZC_WEB_DIR}/app_pre.js
               ${ZC_GENERATED_CONTENT_DIR}/manifest.json)
  zc_web_page(${target} ICONS ${ZC_GENERATED_CONTENT_DIR}/web)
endfunction()
