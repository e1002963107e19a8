qz_bench(logger SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/logger_bench.cpp LIBS qz_base)
