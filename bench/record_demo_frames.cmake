# Writes the recordings of the graphics engine's work that BM_GeDemoFrames replays: the demo's
# disc built by mkdisc, the demo's road and the tour played by the launcher with their own pad
# scripts, each recording the listed shown frames. Run by ctest (the ge_demo fixture) as
#   cmake -DSRC=... -DMKDISC=... -DLAUNCHER=... -DWORK=... -DDEMO_FRAMES=... -DTOUR_FRAMES=... -P record_demo_frames.cmake
foreach(v SRC MKDISC LAUNCHER WORK DEMO_FRAMES TOUR_FRAMES)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "record_demo_frames.cmake needs -D${v}=...")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nended with ${rc}:\n${out}\n${err}")
  endif()
endfunction()

# The last frame a list of ranges such as 200-279,1600-1679 names.
function(last_frame list out)
  string(REGEX MATCHALL "[0-9]+" numbers "${list}")
  list(POP_BACK numbers last)
  # --frames counts frames of play; a few more make sure the last shown frame is reached.
  math(EXPR last "${last} + 30")
  set(${out} ${last} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/host ${WORK}/demo-save ${WORK}/tour-save)
run(${MKDISC} ${SRC}/tools/levels/demo/level.json ${WORK}/disc)
file(COPY ${WORK}/disc-tour/dpx1.sav DESTINATION ${WORK}/tour-save)
set(common --disc ${WORK}/disc --host ${WORK}/host --watchdog 120)
last_frame("${DEMO_FRAMES}" demo_end)
run(${LAUNCHER} ${common} --save-dir ${WORK}/demo-save --frames ${demo_end}
    --pad-script ${SRC}/tools/levels/demo/demo.pad --ge-record ${WORK}/demo.rec@${DEMO_FRAMES})
last_frame("${TOUR_FRAMES}" tour_end)
run(${LAUNCHER} ${common} --save-dir ${WORK}/tour-save --frames ${tour_end}
    --pad-script ${SRC}/tools/levels/demo/tour.pad --ge-record ${WORK}/tour.rec@${TOUR_FRAMES})
# The disc and the saves are not needed any more; the recordings are.
file(REMOVE_RECURSE ${WORK}/disc ${WORK}/disc-tour ${WORK}/host ${WORK}/demo-save ${WORK}/tour-save)
