qz_bench(ylf4
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ylf4_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/benchMemory.h ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
    LIBS qz_data qz_ylfgen)
# The child of the fresh-process rows (not a benchmark of its own: scripts/bench runs bench_* only).
qz_executable(ylf4_fresh SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ylf4_fresh.cpp LIBS qz_data)
add_dependencies(bench_ylf4 ylf4_fresh)
