# Writes a seed corpus with gimtool, then fuzzes the GIM reader for SECONDS seconds.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/desc)
set(descs
  "{\"width\": 16, \"height\": 16}"
  "{\"width\": 32, \"height\": 8, \"format\": \"clut4\", \"palette\": 1, \"frames\": 3, \"pattern\": \"checker\"}"
  "{\"width\": 64, \"height\": 16, \"format\": \"clut8\", \"swizzled\": true, \"pattern\": \"noise\"}"
  "{\"width\": 8, \"height\": 4, \"format\": \"565\", \"frames\": 2, \"pattern\": \"gradient\"}"
  "{\"width\": 20, \"height\": 12, \"format\": \"4444\", \"pattern\": \"radial\"}")
set(i 0)
foreach(d ${descs})
  file(WRITE ${WORK}/desc/${i}.json "${d}")
  execute_process(COMMAND ${GIMTOOL} build ${WORK}/desc/${i}.json ${WORK}/corpus/seed${i}.gim RESULT_VARIABLE r)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "gimtool build ${d} failed")
  endif()
  math(EXPR i "${i} + 1")
endforeach()
execute_process(COMMAND ${FUZZ} -max_total_time=${SECONDS} -rss_limit_mb=2048 -timeout=20 -max_len=16384
                        -print_final_stats=1 ${WORK}/corpus
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "the GIM fuzz target failed (${r}); see the crash file in ${WORK}")
endif()
