qz_bench(settings
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/settings_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
    LIBS qz_base)
