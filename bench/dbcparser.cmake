# DBC parser: parse and check speed of a large generated database.
qz_bench(dbcparser SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dbcparser_bench.cpp LIBS qz_dbcparser)
