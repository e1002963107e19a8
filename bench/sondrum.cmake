# File utility: opening a large recording to the shown channel list, against loading it alone.
qz_bench(sondrum SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sondrum_bench.cpp LIBS qz_sondrum qz_data qz_ylfgen)
