# autoshutdown_wine_test(NAME COMMAND...): a test that runs a Windows program in the build's
# Wine prefix, in a session of its own (Xvfb, a PulseAudio null sink, wineserver), label "wine".
# The tests share one prefix, so they take turns.
include_guard(GLOBAL)
set(AUTOSHUTDOWN_WINE_STATE ${CMAKE_BINARY_DIR}/wine CACHE INTERNAL "the Wine tests' prefix and locale")

function(autoshutdown_wine_test name)
  add_test(NAME wine.${name}
           COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/win32/wine_session.py ${AUTOSHUTDOWN_WINE_STATE}
                   --sound -- ${ARGN})
  set_tests_properties(wine.${name} PROPERTIES LABELS wine RESOURCE_LOCK wine_prefix TIMEOUT 600)
endfunction()
