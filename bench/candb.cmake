# CAN database: read, check and write a generated DBC file of about 7 MB, beside canmatrix.
qz_bench(candb SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/candb_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/candb_bench_file.h
    LIBS qz_candb)
