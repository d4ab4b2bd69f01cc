# Writes a seed corpus with colwriter (meshes on coarse and fine grids, and their surface types),
# then fuzzes the collision loaders for SECONDS seconds.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
set(surfaces "surface Ground flags=0x1\nsurface Wood flags=0x4 sound=step_wood param=2\nsurface Stone flags=0x2\n")
file(WRITE ${WORK}/scene.txt "${surfaces}cell 4\nuse Ground\nbox -16 -1 -16 16 0 16\nuse Wood\nramp 0 0 0 4 3 8\nuse Stone\nstairs -8 0 -8 3 4 1 2\nbox 4 0 -8 6 5 -6\n")
file(WRITE ${WORK}/fine.txt "${surfaces}cell 0.75 1 0.5\nuse Wood\nbox 0 0 0 2 1 3\nramp 2 0 0 3 1 3\n")
file(WRITE ${WORK}/soup.txt "${surfaces}cell 2\nuse Stone\nv 0 0 0\nv 4 0 0\nv 0 0 4\nv 0 3 0\nf 0 2 1\nf 0 1 3\nf 0 3 2\nf 1 2 3\n")
foreach(name scene fine soup)
  execute_process(COMMAND ${COLWRITER} build ${WORK}/${name}.txt ${WORK}/corpus/${name}.col ${WORK}/corpus/${name}.std
                  RESULT_VARIABLE r OUTPUT_QUIET)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "colwriter build ${name}.txt failed")
  endif()
endforeach()
execute_process(COMMAND ${FUZZ} -max_total_time=${SECONDS} -rss_limit_mb=2048 -timeout=20 -max_len=65536
                        -print_final_stats=1 ${WORK}/corpus
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "the collision fuzz target failed (${r}); see the crash file in ${WORK}")
endif()
