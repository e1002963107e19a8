qz_bench(settings SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/settings_bench.cpp LIBS qz_base)
