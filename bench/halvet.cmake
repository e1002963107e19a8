# Framework configuration: parse and write of a 1 MB configuration and of one carrying a 5 MB base64
# DBC, beside Python's json module in the same run.
qz_bench(halvet SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/halvet_bench.cpp LIBS qz_halvet qz_base)
