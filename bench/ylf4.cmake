qz_bench(ylf4 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ylf4_bench.cpp LIBS qz_data qz_ylfgen)
