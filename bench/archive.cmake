# Data-archive document and file information: the list of 100,000 indexed files beside find,
# the GUI thread's timer during a cold scan, and the resident memory of the information window
# on a 1 GiB recording.
qz_bench(archive SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/archive_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/benchMemory.h
    LIBS qz_shell qz_data_gui qz_views qz_data qz_base qz_ylfgen)
