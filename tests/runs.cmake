# The tests of the runs start worker threads: label them "threads", so that
# a sanitizer build can run just them (ctest -L threads). The labels are set
# once the discovered tests are known.
if(TARGET test_runs)
  set(ZORVI_RUNS_LABELS ${CMAKE_CURRENT_BINARY_DIR}/runs_labels.cmake)
  file(WRITE ${ZORVI_RUNS_LABELS} [=[
set_tests_properties(
    RunsThreaded.SampleFilesHoldExactlyNbFinalLines
    RunsThreaded.PilotFillsEverySlotOnce
    RunsThreaded.OneWorkerPrintsEveryPilotPercentage
    RunsThreaded.BusySampleFilesBlockAWorkerAtItsTwentySecondAttempt
    RunsDeathTest.NoWorkerEndsTheRun
  PROPERTIES LABELS threads)
]=])
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ZORVI_RUNS_LABELS})
endif()
