qz_bench(datautils
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/datautils_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
    LIBS qz_data qz_ylfgen)
