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
    # What the main screen needs after its start (the main stack's 5 MB included), growing for
    # the galleries' pictures; every thread's stack comes out of it too, and a thread's memory is
    # little more than its stack.
    -sALLOW_MEMORY_GROWTH=1 -Wno-pthreads-mem-growth -sINITIAL_MEMORY=32MB
    -sDEFAULT_PTHREAD_STACK_SIZE=524288
    # The threads that start at once, while main may wait: telemetry's writer and sender, and the
    # first scene's load. Later ones (the feed's reader and picture decoder, mail sends) get a
    # worker made when they start, once the page has returned to the browser; no frame waits
    # for them, and the end of a run waits for them across frames (main_loop_web.cpp).
    -sPTHREAD_POOL_SIZE=3 -sPTHREAD_POOL_SIZE_STRICT=0
    -sEXPORTED_RUNTIME_METHODS=FS,ccall -sEXPORTED_FUNCTIONS=_main,_zc_web_dump)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZC_WEB_DIR}/app_pre.js
               ${ZC_GENERATED_CONTENT_DIR}/manifest.json)
  zc_web_page(${target} ICONS ${ZC_GENERATED_CONTENT_DIR}/web)
endfunction()
