qz_bench(binarystream SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/binarystream_bench.cpp LIBS qz_base)
