qz_bench(qzdata SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/qzdata_bench.cpp LIBS qz_data)
