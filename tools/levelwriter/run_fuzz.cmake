# Writes the seed corpus with levelseeds, then runs a level loader's fuzz target over it for
# SECONDS seconds. KIND is bog, gde or pcol.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${SEEDS} ${WORK}/seeds RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "levelseeds failed")
endif()
file(MAKE_DIRECTORY ${WORK}/corpus)
file(GLOB seeds ${WORK}/seeds/${KIND}/*)
file(COPY ${seeds} DESTINATION ${WORK}/corpus)
execute_process(COMMAND ${FUZZ} -max_total_time=${SECONDS} -rss_limit_mb=2048 -timeout=20 -max_len=65536
                        -print_final_stats=1 ${WORK}/corpus
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "the ${KIND} fuzz target failed (${r}); see the crash file in ${WORK}")
endif()
