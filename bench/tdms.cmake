qz_bench(tdms
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tdms_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/benchMemory.h ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
    LIBS qz_data qz_ylfgen)
