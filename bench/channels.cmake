qz_bench(channels SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/channels_bench.cpp LIBS qz_data)
