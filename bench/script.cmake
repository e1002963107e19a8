# The line script's compile: lines per second for scripts of one variable a line, at three sizes
# (a linear compile keeps the rate across the sizes).
qz_bench(script
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/script_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
    LIBS qz_nuvoscript qz_base)
