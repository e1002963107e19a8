# CAN logger live data: a reply of about 1 MB holding 500 signals through the signal decoder
# (target: under 5 ms a reply).
qz_bench(can_signals
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/can_signals_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
    LIBS qz_apps qz_devices qz_data qz_base)
