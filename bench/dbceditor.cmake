# DBC editor: showing the generated 7 MB database against the reader's own time.
qz_bench(dbceditor SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dbceditor_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/candb_bench_file.h
    LIBS qz_dbceditor qz_candb Qt6::Widgets)
