# Modbus register list workbook: export and import of a sheet of about 30,000 register rows beside
# openpyxl writing and reading the same sheet in the same run.
qz_bench(modbus SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/modbus_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bench_main_core.cpp
    LIBS qz_halvet qz_base)
