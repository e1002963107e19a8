qz_bench(datetime SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/datetime_bench.cpp LIBS qz_base)
