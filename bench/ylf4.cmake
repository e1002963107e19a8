qz_bench(ylf4
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ylf4_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
    LIBS qz_data qz_ylfgen)
