# Live data: samples per second through the reply framing, the double buffer, a decoder and the
# channel append (beside copying the same bytes), and the Butterworth filters of the virtual
# channels (beside the scaling loop that comes with them). The decoder comes from the tests'
# helpers, so this benchmark exists where the tests are built.
if(TARGET qz_test_livedata_decoder)
    qz_bench(livedata
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/livedata_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
        LIBS qz_livedata qz_devices qz_data qz_dspfilters qz_base qz_test_livedata_decoder)
    target_include_directories(bench_livedata PRIVATE "${PROJECT_SOURCE_DIR}/tests")
endif()
